# Pictures end to end: generated sprite and image files through the host
# library and the module's media, drawn and read back from the render target.
set_property(GLOBAL APPEND PROPERTY vistal3_wine_tests picture_file_tests)
set_property(GLOBAL PROPERTY vistal3_wine_test_picture_file_tests
  tests/win/picture_file_tests.cpp
  tests/win/direct3d_double.cpp
  tests/win/seam_guard.cpp
  tests/win/test_window.cpp
)
