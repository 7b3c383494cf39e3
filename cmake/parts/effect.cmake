# Effects: key tracks, ring and dome geometry, the effect file and the parts
# built from it (portable).
vistal3_portable_sources(
  effect/effect_file.cpp
  effect/effect_geometry.cpp
  effect/effect_part.cpp
  effect/effect_instance_time.cpp
  effect/effect_instance.cpp
  effect/part_record_rules.cpp
)
vistal3_windows_sources(effect/effect_media.cpp)
vistal3_test_support(tools/effect_fixtures.cpp)
vistal3_portable_test(effect_tests
  tests/native/key_track_tests.cpp
  tests/native/effect_geometry_tests.cpp
  tests/native/effect_part_tests.cpp
  tests/native/effect_file_tests.cpp
  tests/native/part_record_rules_tests.cpp
)
vistal3_portable_test(effect_instance_tests tests/native/effect_instance_tests.cpp)
# The pools of placed models, boards and effects, through the host's
# interfaces.
vistal3_portable_test(placed_object_pool_tests tests/native/placed_object_pool_tests.cpp)
vistal3_fuzz_target(effect_file)
vistal3_benchmark(key_track_bench tests/bench/key_track_bench.cpp)
vistal3_native_tool(write_effect_fixtures tools/write_effect_fixtures.cpp)
set_property(GLOBAL APPEND PROPERTY vistal3_wine_tests effect_media_tests)
set_property(GLOBAL PROPERTY vistal3_wine_test_effect_media_tests
  tests/win/effect_media_tests.cpp
  tests/win/seam_guard.cpp
  tests/win/test_window.cpp
  tests/win/direct3d_double.cpp
)
# The host calls the 11 slots of a placed effect through its own calling
# convention; the part slots are checked the same way.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(effect_slot_call tests/win/slot_call_x86_64.S)
else()
  set(effect_slot_call tests/win/slot_call_i686.S)
endif()
set_property(GLOBAL APPEND PROPERTY vistal3_wine_tests effect_slot_tests)
set_property(GLOBAL PROPERTY vistal3_wine_test_effect_slot_tests
  tests/win/effect_slot_tests.cpp
  tests/win/slot_call.cpp
  ${effect_slot_call}
)
# Placed effects drawn by the object technique, read back as pixels.
set_property(GLOBAL APPEND PROPERTY vistal3_wine_tests effect_draw_tests)
set_property(GLOBAL PROPERTY vistal3_wine_test_effect_draw_tests
  tests/win/effect_draw_tests.cpp
  tests/win/seam_guard.cpp
  tests/win/test_window.cpp
  tests/win/direct3d_double.cpp
)
