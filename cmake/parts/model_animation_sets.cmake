# Animation sets: the animation file and the animations' time and blending
# (portable), and the animation-set media.
vistal3_portable_sources(
  model/animation.cpp
  model/animation_file.cpp
  model/bone_name_index.cpp
  model/animation_set_media.cpp
)
vistal3_test_support(tools/animation_fixtures.cpp)
vistal3_portable_test(animation_file_tests
  tests/native/animation_file_tests.cpp
  tests/native/animation_set_media_steps_tests.cpp
)
vistal3_fuzz_target(animation_file)
set_property(GLOBAL APPEND PROPERTY vistal3_wine_tests animation_set_media_tests)
set_property(GLOBAL PROPERTY vistal3_wine_test_animation_set_media_tests
  tests/win/animation_set_media_tests.cpp
  tests/win/seam_guard.cpp
  tests/win/test_window.cpp
)
vistal3_benchmark(animation_material_parse_bench tests/bench/animation_material_parse_bench.cpp)
