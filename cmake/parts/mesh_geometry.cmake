# Mesh geometry: the skinning form and the building decisions (portable),
# and the device geometry made through the D3DX stand-in.
vistal3_portable_sources(model/mesh_geometry_plan.cpp)
vistal3_windows_sources(model/mesh_geometry.cpp)
vistal3_portable_test(mesh_geometry_plan_tests tests/native/mesh_geometry_plan_tests.cpp)
set_property(GLOBAL APPEND PROPERTY vistal3_wine_tests mesh_geometry_tests)
set_property(GLOBAL PROPERTY vistal3_wine_test_mesh_geometry_tests tests/win/mesh_geometry_tests.cpp
  tests/win/d3dx_mesh_faults.cpp tests/win/direct3d_double.cpp tests/win/seam_guard.cpp tests/win/test_window.cpp)
