# The end-to-end tests of tests/driver run the built twolayer executable.
if(TARGET test_driver AND TARGET twolayer)
  add_dependencies(test_driver twolayer)
  target_compile_definitions(test_driver PRIVATE TWOLAYER_EXE="$<TARGET_FILE:twolayer>")
endif()
