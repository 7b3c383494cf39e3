# The D3DX stand-in's meshes and skin information: the portable core over
# plain arrays, and the Win32 objects that keep the Direct3D buffers.
vistal3_portable_sources(
  platform/d3dx_mesh_core.cpp
  platform/d3dx_skin_core.cpp
)
vistal3_windows_sources(
  platform/d3dx_mesh_win32.cpp
  platform/d3dx_skin_win32.cpp
)
vistal3_portable_test(d3dx_mesh_tests
  tests/native/d3dx_mesh_core_tests.cpp
  tests/native/d3dx_skin_core_tests.cpp
)
vistal3_fuzz_target(d3dx_skin)
set_property(GLOBAL APPEND PROPERTY vistal3_wine_tests d3dx_mesh_win_tests)
set_property(GLOBAL PROPERTY vistal3_wine_test_d3dx_mesh_win_tests tests/win/d3dx_mesh_tests.cpp
  tests/win/seam_guard.cpp tests/win/test_window.cpp)
vistal3_benchmark(skin_conversion_bench tests/bench/skin_conversion_bench.cpp)
