# Afterimage trails of placed models and effects (portable upkeep; the
# object branch of draw_primitives submits the snapshots).
vistal3_portable_sources(shell/object_trails.cpp)
vistal3_portable_test(object_trail_tests tests/native/object_trail_tests.cpp)
