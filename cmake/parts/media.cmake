vistal3_portable_sources(
  media/loader.cpp
  media/media_file_reading.cpp
  media/media_object.cpp
  media/media_table.cpp
)
vistal3_windows_sources(
  media/image_file_texture.cpp
  media/loader_win32.cpp
  media/media_types.cpp
  media/texture_media.cpp
)
vistal3_native_sources(media/loader_portable.cpp)
vistal3_thread_test(media_tests
  tests/native/index_list_tests.cpp
  tests/native/media_state_tests.cpp
  tests/native/loader_tests.cpp
)
set_property(GLOBAL APPEND PROPERTY vistal3_wine_tests texture_media_tests)
set_property(GLOBAL PROPERTY vistal3_wine_test_texture_media_tests tests/win/texture_media_tests.cpp
  tests/win/seam_guard.cpp tests/win/test_window.cpp)
vistal3_benchmark(media_soak_bench tests/bench/media_soak_bench.cpp)
