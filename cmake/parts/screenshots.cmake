# Screenshots: the BMP builder is portable; saving needs the device, the
# host's file functions and GDI+.
vistal3_portable_sources(
  shell/bmp_image.cpp
)
vistal3_windows_sources(
  shell/screenshots.cpp
)
set_property(GLOBAL APPEND PROPERTY vistal3_windows_libraries gdiplus ole32)
vistal3_portable_test(bmp_image_tests
  tests/native/bmp_image_tests.cpp
)
set_property(GLOBAL APPEND PROPERTY vistal3_wine_tests screenshot_tests)
set_property(GLOBAL PROPERTY vistal3_wine_test_screenshot_tests
  tests/win/screenshot_tests.cpp
  tests/win/seam_guard.cpp
  tests/win/test_window.cpp
  tests/win/direct3d_double.cpp
)
