# The Python package (python/twolayer) with pytest: the reader against runs with known content,
# decks, linear theory, and sweeps on a dask scheduler with worker processes on 127.0.0.1.
if(TARGET twolayer AND TARGET twolayer-deck)
  add_test(NAME python.package
           COMMAND /usr/bin/python3 -m pytest ${CMAKE_CURRENT_SOURCE_DIR}/python -q -p no:cacheprovider
                   -W ignore::DeprecationWarning)
  set_tests_properties(python.package PROPERTIES LABELS python TIMEOUT 900
                       ENVIRONMENT "TWOLAYER_BIN=$<TARGET_FILE_DIR:twolayer>")
endif()
