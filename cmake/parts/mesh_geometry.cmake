# Mesh geometry: the skinning form and the building decisions (portable),
# and the device geometry made through the D3DX stand-in.
vistal3_portable_sources(model/mesh_geometry_plan.cpp)
vistal3_windows_sources(model/mesh_geometry.cpp)
vistal3_portable_test(mesh_geometry_plan_tests tests/native/mesh_geometry_plan_tests.cpp)
