# The Direct3D 9 double over Wine's real runtime, and its own proof. The
# fragment functions have no Wine-only test, so the property is set here.
set_property(GLOBAL APPEND PROPERTY vistal3_wine_tests direct3d_double_tests)
set_property(GLOBAL PROPERTY vistal3_wine_test_direct3d_double_tests
  tests/win/direct3d_double_tests.cpp
  tests/win/direct3d_double.cpp
)
