# Placed models: the host's interface, the model record and its pool, and
# posing (all portable).
vistal3_portable_sources(
  model/model_media_access.cpp
  model/model_shell.cpp
  model/model_posing.cpp
)
vistal3_windows_sources(model/model_media_table.cpp)
vistal3_native_sources(model/model_media_table_portable.cpp)
vistal3_portable_test(model_posing_tests
  tests/native/model_posing_tests.cpp
  tests/native/model_attachment_tests.cpp
  tests/native/model_shell_tests.cpp
)
vistal3_benchmark(model_posing_bench tests/bench/model_posing_bench.cpp)
# The host calls the 19 slots through its own calling convention.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(model_slot_call tests/win/slot_call_x86_64.S)
else()
  set(model_slot_call tests/win/slot_call_i686.S)
endif()
set_property(GLOBAL APPEND PROPERTY vistal3_wine_tests space_obj_slot_tests)
set_property(GLOBAL PROPERTY vistal3_wine_test_space_obj_slot_tests
  tests/win/space_obj_slot_tests.cpp
  tests/win/slot_call.cpp
  ${model_slot_call}
)
