# The vs.1.1 assembler of the D3DX stand-in and the skinning vertex shaders
# built with it.
vistal3_portable_sources(
  platform/d3dx_shader.cpp
  render/skinning_shader_texts.cpp
)
vistal3_windows_sources(
  render/skinning_vertex_shaders.cpp
)
vistal3_portable_test(d3dx_shader_tests
  tests/native/d3dx_shader_tests.cpp
  tests/native/skinning_shader_text_tests.cpp
)
vistal3_fuzz_target(d3dx_shader)
set_property(GLOBAL APPEND PROPERTY vistal3_wine_tests skinning_shader_tests)
set_property(GLOBAL PROPERTY vistal3_wine_test_skinning_shader_tests tests/win/skinning_shader_tests.cpp
  tests/win/direct3d_double.cpp tests/win/seam_guard.cpp tests/win/test_window.cpp)
