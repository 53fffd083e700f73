# The end-to-end tests of tests/driver run the built twolayer executable.
if(TARGET test_driver AND TARGET twolayer)
  add_dependencies(test_driver twolayer)
  target_compile_definitions(test_driver PRIVATE TWOLAYER_EXE="$<TARGET_FILE:twolayer>")
endif()
# tests/driver/netcdf_test.cpp reads the NetCDF results back with the C library.
if(TARGET test_driver)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(NETCDF_READER REQUIRED IMPORTED_TARGET netcdf)
  target_link_libraries(test_driver PRIVATE PkgConfig::NETCDF_READER)
endif()
