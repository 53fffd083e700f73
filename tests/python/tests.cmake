# The Python package (python/twolayer, from the source tree: PYTHONPATH) with pytest: the reader against runs with known content,
# decks, linear theory, initial states on the plane (x, y) and the plan views of a run on it (test_plane.py), the analyses
# on a row and a plane and twin runs, xarray's engine, twolayer-plot's pictures, and sweeps on a dask scheduler with
# worker processes on 127.0.0.1.
if(TARGET twolayer AND TARGET twolayer-deck)
  add_test(NAME python.package
           COMMAND /usr/bin/python3 -m pytest ${CMAKE_CURRENT_SOURCE_DIR}/python -q -p no:cacheprovider
                   -W ignore::DeprecationWarning)
  set_tests_properties(python.package PROPERTIES LABELS python TIMEOUT 900
                       ENVIRONMENT "TWOLAYER_BIN=$<TARGET_FILE_DIR:twolayer>;PYTHONPATH=${PROJECT_SOURCE_DIR}/python")
  # The installation under a fresh prefix, and the wheel.
  add_test(NAME python.install
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/python/check_install.py ${CMAKE_BINARY_DIR}
                   ${PROJECT_SOURCE_DIR} ${TWOLAYER_PYTHON_DIR})
  set_tests_properties(python.install PROPERTIES LABELS python TIMEOUT 300)
endif()
