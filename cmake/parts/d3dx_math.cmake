# The D3DX stand-in's maths and vertex-format functions.
vistal3_portable_sources(
  platform/d3dx_math.cpp
  platform/d3dx_fvf.cpp
)
vistal3_portable_test(d3dx_math_tests
  tests/native/d3dx_math_tests.cpp
  tests/native/d3dx_fvf_tests.cpp
)
vistal3_fuzz_target(d3dx_fvf)
set_property(GLOBAL APPEND PROPERTY vistal3_wine_tests d3dx_reference_tests)
set_property(GLOBAL PROPERTY vistal3_wine_test_d3dx_reference_tests tests/win/d3dx_reference_tests.cpp)
