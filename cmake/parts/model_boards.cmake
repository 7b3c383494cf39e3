# Boards: the description file (portable), the board media, placed boards
# and their pool; the object branch of draw_primitives that places them.
vistal3_portable_sources(
  model/board_description.cpp
  model/board_instance.cpp
  shell/object_camera.cpp
)
vistal3_windows_sources(
  model/board_media.cpp
  model/board_media_table.cpp
  shell/object_primitives.cpp
)
vistal3_native_sources(model/board_media_table_portable.cpp)
vistal3_test_support(tools/board_fixtures.cpp)
vistal3_portable_test(board_tests
  tests/native/board_description_tests.cpp
  tests/native/board_instance_tests.cpp
  tests/native/object_camera_tests.cpp
)
vistal3_fuzz_target(board_description)
set_property(GLOBAL APPEND PROPERTY vistal3_wine_tests board_draw_tests)
set_property(GLOBAL PROPERTY vistal3_wine_test_board_draw_tests
  tests/win/board_draw_tests.cpp
  tests/win/seam_guard.cpp
  tests/win/test_window.cpp
)
# The host calls the 19 slots through its own calling convention.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(board_slot_call tests/win/slot_call_x86_64.S)
else()
  set(board_slot_call tests/win/slot_call_i686.S)
endif()
set_property(GLOBAL APPEND PROPERTY vistal3_wine_tests board_slot_tests)
set_property(GLOBAL PROPERTY vistal3_wine_test_board_slot_tests
  tests/win/board_slot_tests.cpp
  tests/win/slot_call.cpp
  ${board_slot_call}
)
