# Sprites and text: the sprite file and frame formats and text layout
# (portable), and the sprite, frame and picture media over the device.
vistal3_portable_sources(
  sprite_font/drawable_sprite_sizes.cpp
  sprite_font/single_image_values.cpp
  sprite_font/sprite_file.cpp
  sprite_font/sprite_frame_layout.cpp
  sprite_font/sprite_frame_record.cpp
  sprite_font/text_layout.cpp
)
vistal3_windows_sources(
  sprite_font/lockable_sprite_media.cpp
  sprite_font/picture_sprite_media.cpp
  sprite_font/render_target_sprite_media.cpp
  sprite_font/sprite_frame_media.cpp
  sprite_font/sprite_media.cpp
)
vistal3_test_support(tools/sprite_fixtures.cpp)
vistal3_portable_test(sprite_format_tests
  tests/native/sprite_file_tests.cpp
  tests/native/sprite_frame_tests.cpp
)
vistal3_portable_test(text_layout_tests tests/native/text_layout_tests.cpp)
vistal3_fuzz_target(sprite_file)
vistal3_fuzz_target(text_layout)
vistal3_benchmark(sprite_decode_bench tests/bench/sprite_decode_bench.cpp)
vistal3_benchmark(text_layout_bench tests/bench/text_layout_bench.cpp)
vistal3_native_tool(write_sprite_fixtures tools/write_sprite_fixtures.cpp)
set_property(GLOBAL APPEND PROPERTY vistal3_wine_tests sprite_media_tests)
set_property(GLOBAL PROPERTY vistal3_wine_test_sprite_media_tests
  tests/win/sprite_media_tests.cpp
  tests/win/seam_guard.cpp
  tests/win/test_window.cpp
  tests/win/direct3d_double.cpp
)
# Fonts: the bitmap font file format, the glyph cache's allocator and texel
# writing and the system-font name (portable); font media over GDI and the
# device.
vistal3_portable_sources(
  sprite_font/bitmap_font_file.cpp
  sprite_font/glyph_cache.cpp
  sprite_font/glyph_texels.cpp
  sprite_font/system_font_name.cpp
)
vistal3_windows_sources(
  platform/gdi_seams.cpp
  sprite_font/font_media.cpp
  sprite_font/gdi_glyph_rasterizer.cpp
)
vistal3_test_support(tools/bitmap_font_fixtures.cpp)
vistal3_portable_test(bitmap_font_file_tests tests/native/bitmap_font_file_tests.cpp)
vistal3_portable_test(glyph_cache_tests tests/native/glyph_cache_tests.cpp)
set_property(GLOBAL APPEND PROPERTY vistal3_wine_tests font_media_tests)
set_property(GLOBAL PROPERTY vistal3_wine_test_font_media_tests
  tests/win/font_media_tests.cpp
  tests/win/seam_guard.cpp
  tests/win/test_window.cpp
  tests/win/direct3d_double.cpp
)
vistal3_fuzz_target(bitmap_font_file)
# Render-target and lockable sprites through the shell, to pixels.
set_property(GLOBAL APPEND PROPERTY vistal3_wine_tests drawable_sprite_tests)
set_property(GLOBAL PROPERTY vistal3_wine_test_drawable_sprite_tests
  tests/win/drawable_sprite_tests.cpp
  tests/win/seam_guard.cpp
  tests/win/test_window.cpp
  tests/win/direct3d_double.cpp
)
