# libjpeg, libpng and zlib as the imported targets image_jpeg and image_png:
# the system's natively, the target builds of scripts/setup.sh for Windows.
if(WIN32)
  set(deps_prefix ${PROJECT_SOURCE_DIR}/build/deps/${mingw_triple} CACHE PATH "target builds of libjpeg and libpng")
  find_library(mingw_zlib NAMES libz.a z PATHS /usr/${mingw_triple}/lib NO_DEFAULT_PATH REQUIRED)
  add_library(image_zlib STATIC IMPORTED)
  set_target_properties(image_zlib PROPERTIES IMPORTED_LOCATION ${mingw_zlib})
  add_library(image_jpeg STATIC IMPORTED)
  set_target_properties(image_jpeg PROPERTIES IMPORTED_LOCATION ${deps_prefix}/lib/libjpeg.a
    INTERFACE_INCLUDE_DIRECTORIES ${deps_prefix}/include)
  add_library(image_png STATIC IMPORTED)
  set_target_properties(image_png PROPERTIES IMPORTED_LOCATION ${deps_prefix}/lib/libpng16.a
    INTERFACE_INCLUDE_DIRECTORIES ${deps_prefix}/include INTERFACE_LINK_LIBRARIES image_zlib)
else()
  find_package(JPEG REQUIRED)
  find_package(PNG REQUIRED)
  add_library(image_jpeg INTERFACE)
  target_link_libraries(image_jpeg INTERFACE JPEG::JPEG)
  add_library(image_png INTERFACE)
  target_link_libraries(image_png INTERFACE PNG::PNG)
endif()
