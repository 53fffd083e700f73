# The deep-water Stokes wave travels at its nonlinear phase speed at order 3 and at the linear
# one at order 1, over 20 periods on a 64-point grid (a second or so).
add_test(NAME physics.stokes_wave_phase_speed
         COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/validation/stokes_wave.py $<TARGET_FILE:twolayer> --check)
set_tests_properties(physics.stokes_wave_phase_speed PROPERTIES LABELS physics TIMEOUT 300)


# Runs whose records must equal, byte for byte, the ones stored in tests/physics/identical/ (written
# by a Release build; other optimisation levels round differently in the last bit, and the test is
# skipped there).
add_test(NAME physics.identical_records
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/physics/identical_records_test.py $<TARGET_FILE:twolayer>
                 ${CMAKE_BUILD_TYPE})
set_tests_properties(physics.identical_records PROPERTIES LABELS physics TIMEOUT 120 SKIP_RETURN_CODE 77)

# The same Stokes wave with the exponential scheme at 16 steps a period, a quarter of the classical
# scheme's 64.
add_test(NAME physics.stokes_wave_exponential
         COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/validation/stokes_wave.py $<TARGET_FILE:twolayer> --check
                 --scheme etdrk4 --steps-per-period 16)
set_tests_properties(physics.stokes_wave_exponential PROPERTIES LABELS physics TIMEOUT 300)
# An interfacial solitary wave of the deck tool's soliton recipe travels at the Korteweg-de Vries
# speed at orders 2 and 3 (256 points, 300 steps; a second or two).
add_test(NAME physics.soliton_speed
         COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/validation/soliton_speed.py ${CMAKE_BINARY_DIR} --check)
set_tests_properties(physics.soliton_speed PROPERTIES LABELS physics TIMEOUT 120)

# Oblique class I Bragg resonance on the plane: a surface wave over oblique ripples grows the free
# internal wave of the sum wave vector at the rate of second-order theory (3 %), and not off
# resonance (two runs of 128 x 64 points, 800 steps; half a minute).
add_test(NAME physics.oblique_bragg
         COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/validation/oblique_bragg.py ${CMAKE_BINARY_DIR} --check)
set_tests_properties(physics.oblique_bragg PROPERTIES LABELS physics TIMEOUT 300)
