vistal3_portable_sources(
  render/colour_geometry.cpp
  render/picture_geometry.cpp
  render/picture_scale.cpp
  render/render_technique_ids.cpp
  render/render_technique_registry.cpp
  render/text_vertices.cpp
)
vistal3_windows_sources(
  render/colour_techniques.cpp
  render/effect_part_draws.cpp
  render/effect_part_queues.cpp
  render/effect_part_records.cpp
  render/mesh_draw_paths.cpp
  render/object_technique.cpp
  render/oriented_pictures.cpp
  render/picture_batching.cpp
  render/picture_images.cpp
  render/picture_states.cpp
  render/quad_index_buffer.cpp
  render/render_techniques.cpp
  render/screen_pictures.cpp
  render/text_states.cpp
  render/text_technique.cpp
  render/texture_addressing.cpp
  render/wipes.cpp
  render/world_pictures.cpp
  render/world_transform.cpp
)
vistal3_portable_test(render_logic_tests
  tests/native/render_registry_tests.cpp
  tests/native/colour_geometry_tests.cpp
  tests/native/picture_geometry_tests.cpp
  tests/native/text_vertices_tests.cpp
)
set_property(GLOBAL APPEND PROPERTY vistal3_wine_tests frame_tests)
set_property(GLOBAL PROPERTY vistal3_wine_test_frame_tests tests/win/frame_tests.cpp tests/win/seam_guard.cpp
  tests/win/test_window.cpp tests/win/direct3d_double.cpp)
set_property(GLOBAL APPEND PROPERTY vistal3_wine_tests picture_tests)
set_property(GLOBAL PROPERTY vistal3_wine_test_picture_tests tests/win/picture_tests.cpp tests/win/fake_sprites.cpp
  tests/win/direct3d_double.cpp tests/win/seam_guard.cpp tests/win/test_window.cpp)
set_property(GLOBAL APPEND PROPERTY vistal3_wine_tests text_tests)
set_property(GLOBAL PROPERTY vistal3_wine_test_text_tests tests/win/text_tests.cpp tests/win/fake_fonts.cpp
  tests/win/direct3d_double.cpp tests/win/seam_guard.cpp tests/win/test_window.cpp)
set_property(GLOBAL APPEND PROPERTY vistal3_wine_tests text_font_tests)
set_property(GLOBAL PROPERTY vistal3_wine_test_text_font_tests tests/win/text_font_tests.cpp
  tests/win/direct3d_double.cpp tests/win/seam_guard.cpp tests/win/test_window.cpp)
set_property(GLOBAL APPEND PROPERTY vistal3_wine_tests object_technique_tests)
set_property(GLOBAL PROPERTY vistal3_wine_test_object_technique_tests tests/win/object_technique_tests.cpp
  tests/win/direct3d_double.cpp tests/win/seam_guard.cpp tests/win/test_window.cpp)
