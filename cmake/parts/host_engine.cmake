# The reference host library's portable core (engine_core).
set_property(GLOBAL APPEND PROPERTY vistal3_engine_sources
  host/engine/host_files.cpp
  host/engine/host_path.cpp
  host/engine/ini_document.cpp
  host/engine/packed_file_format.cpp
)
vistal3_portable_test(engine_core_tests
  tests/native/ini_document_tests.cpp
  tests/native/packed_file_tests.cpp
  tests/native/host_path_tests.cpp
)
vistal3_fuzz_target(ini_document)
vistal3_fuzz_target(packed_file)
