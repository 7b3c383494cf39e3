# Materials: the material file and texture paths (portable), and the
# material media over the media table.
vistal3_portable_sources(model/material_file.cpp)
vistal3_windows_sources(model/material_media.cpp)
vistal3_test_support(tools/material_fixtures.cpp)
vistal3_portable_test(material_file_tests tests/native/material_file_tests.cpp)
vistal3_fuzz_target(material_file)
set_property(GLOBAL APPEND PROPERTY vistal3_wine_tests material_media_tests)
set_property(GLOBAL PROPERTY vistal3_wine_test_material_media_tests
  tests/win/material_media_tests.cpp
  tests/win/seam_guard.cpp
  tests/win/test_window.cpp
)
