# tests/io/netcdf_test.cpp reads the NetCDF results back with the C library.
if(TARGET test_io)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(NETCDF_READER REQUIRED IMPORTED_TARGET netcdf)
  target_link_libraries(test_io PRIVATE PkgConfig::NETCDF_READER)
endif()
