vistal3_portable_sources(
  device/caps_summary.cpp
  device/device_settings_choice.cpp
  device/dynamic_vertex_buffer_plan.cpp
  device/format_enumeration.cpp
  device/render_state_sets.cpp
  device/texture_formats.cpp
  device/viewport_matrix.cpp
)
vistal3_windows_sources(
  device/device_layer.cpp
  device/gpu_object.cpp
  device/texture_format_choice.cpp
)
vistal3_portable_test(device_logic_tests
  tests/native/device_caps_tests.cpp
  tests/native/device_settings_choice_tests.cpp
  tests/native/device_state_tests.cpp
  tests/native/texture_format_tests.cpp
)
set_property(GLOBAL APPEND PROPERTY vistal3_wine_tests device_tests)
set_property(GLOBAL PROPERTY vistal3_wine_test_device_tests tests/win/device_tests.cpp tests/win/seam_guard.cpp
  tests/win/test_window.cpp)
set_property(GLOBAL APPEND PROPERTY vistal3_wine_tests device_double_tests)
set_property(GLOBAL PROPERTY vistal3_wine_test_device_double_tests tests/win/device_double_tests.cpp
  tests/win/direct3d_double.cpp tests/win/seam_guard.cpp tests/win/test_window.cpp)
