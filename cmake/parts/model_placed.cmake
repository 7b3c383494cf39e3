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
