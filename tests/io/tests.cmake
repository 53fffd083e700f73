# tests/io/netcdf_test.cpp reads the NetCDF results back with the C library.
if(TARGET test_io)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(NETCDF_READER REQUIRED IMPORTED_TARGET netcdf)
  target_link_libraries(test_io PRIVATE PkgConfig::NETCDF_READER)
endif()

# The program looks for its NetCDF module beside itself: the test program that writes NetCDF files
# in-process gets a copy of the module beside it. Two stand-ins for a module of another build
# (tests/io/netcdf_module_test.cpp) live in a folder of their own.
if(TARGET test_io)
  add_custom_command(TARGET test_io POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:twolayer_netcdf>
                             $<TARGET_FILE_DIR:test_io>/)
  foreach(fake wrong_handshake no_handshake)
    add_library(fake_module_${fake} MODULE ${CMAKE_CURRENT_SOURCE_DIR}/io/fake_modules/${fake}.cpp)
    set_target_properties(fake_module_${fake} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fake_modules
                                                         OUTPUT_NAME ${fake} PREFIX "")
    add_dependencies(test_io fake_module_${fake})
  endforeach()
  target_compile_definitions(test_io PRIVATE TWOLAYER_FAKE_MODULES="${CMAKE_CURRENT_BINARY_DIR}/fake_modules")
endif()
