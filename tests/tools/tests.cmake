# Tests of the researcher's tools that are not GoogleTest programs.

# plot_run.py on a generated run directory and on runs of the simulator (skipped, with the reason,
# where matplotlib is missing).
if(TARGET twolayer-deck AND TARGET twolayer)
  add_test(NAME tools.plot_run
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tools/plot_run_test.py
                   ${PROJECT_SOURCE_DIR}/tools/plot_run.py $<TARGET_FILE:twolayer-deck> $<TARGET_FILE:twolayer>)
  set_tests_properties(tools.plot_run PROPERTIES LABELS tools SKIP_RETURN_CODE 77 TIMEOUT 240)
endif()

# A packet deck run by the simulator (free linear evolution: no stream, no source, no window)
# travels the way it was set up to, at the linear group velocity.
if(TARGET twolayer-deck AND TARGET twolayer)
  add_test(NAME tools.packet_travel
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tools/packet_travel_test.py
                   $<TARGET_FILE:twolayer-deck> $<TARGET_FILE:twolayer>)
  set_tests_properties(tools.packet_travel PROPERTIES LABELS tools TIMEOUT 300)
  # The same packets with the exponential scheme at steps ten times longer (linear waves exact).
  add_test(NAME tools.packet_travel_exponential
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tools/packet_travel_test.py
                   $<TARGET_FILE:twolayer-deck> $<TARGET_FILE:twolayer> etdrk4)
  set_tests_properties(tools.packet_travel_exponential PROPERTIES LABELS tools TIMEOUT 300)
endif()

# The twolayer-deck command line: superposed and repeated recipes, late run options, refusals.
if(TARGET twolayer-deck)
  add_test(NAME tools.deck_cli
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tools/deck_cli_test.py $<TARGET_FILE:twolayer-deck>)
  set_tests_properties(tools.deck_cli PROPERTIES LABELS tools TIMEOUT 60)
endif()

# The time-step limit printed is the one enforced, and twolayer-deck judges it as the simulator does.
if(TARGET twolayer-deck AND TARGET twolayer)
  add_test(NAME tools.time_step_agreement
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tools/time_step_agreement_test.py
                   $<TARGET_FILE:twolayer-deck> $<TARGET_FILE:twolayer>)
  set_tests_properties(tools.time_step_agreement PROPERTIES LABELS tools TIMEOUT 60)
endif()

# A run whose expansion diverges stops naming the divergence, not the time step; one warned that DT
# left the limit names the time step, not the expansion (1024 points, a second each).
if(TARGET twolayer-deck AND TARGET twolayer)
  add_test(NAME tools.expansion_divergence
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tools/expansion_divergence_test.py
                   $<TARGET_FILE:twolayer-deck> $<TARGET_FILE:twolayer>)
  set_tests_properties(tools.expansion_divergence PROPERTIES LABELS tools TIMEOUT 60)
  add_test(NAME tools.stop_cause
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tools/stop_cause_test.py
                   $<TARGET_FILE:twolayer-deck> $<TARGET_FILE:twolayer>)
  set_tests_properties(tools.stop_cause PROPERTIES LABELS tools TIMEOUT 60)
endif()
