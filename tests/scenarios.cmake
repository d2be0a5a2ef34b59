# Scenario files (machine, command, expected output) run through the velmar3 command of
# this build: natively, or as the Windows command with the real DLL under Wine.
if(TARGET velmar3_command AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tools/run_scenarios.py)
  find_program(VELMAR3_TEST_PYTHON NAMES python3 REQUIRED)
  if(WIN32)
    add_test(NAME scenarios_wine
      COMMAND ${VELMAR3_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tools/run_scenarios.py
              --command $<TARGET_FILE:velmar3_command> --wine ${CMAKE_BINARY_DIR}/wine-run.sh
              ${CMAKE_CURRENT_SOURCE_DIR}/scenarios)
    set_tests_properties(scenarios_wine PROPERTIES FIXTURES_REQUIRED wine)
  else()
    add_test(NAME scenarios_native
      COMMAND ${VELMAR3_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tools/run_scenarios.py
              --command $<TARGET_FILE:velmar3_command> ${CMAKE_CURRENT_SOURCE_DIR}/scenarios)
    # Every scenario file and fragment in the one layout of format_scenarios.py.
    add_test(NAME scenarios_layout
      COMMAND ${VELMAR3_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tools/format_scenarios.py
              --check ${CMAKE_CURRENT_SOURCE_DIR}/scenarios)
  endif()
endif()
