# Tests of the researcher's tools that are not GoogleTest programs.

# plot_run.py on a generated run directory (skipped, with the reason, where matplotlib is missing).
if(TARGET twolayer-deck)
  add_test(NAME tools.plot_run
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tools/plot_run_test.py
                   ${PROJECT_SOURCE_DIR}/tools/plot_run.py $<TARGET_FILE:twolayer-deck>)
  set_tests_properties(tools.plot_run PROPERTIES LABELS tools SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()
