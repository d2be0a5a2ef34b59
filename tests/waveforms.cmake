# The --vcd recordings of a table of machines, decoded by sigrok's i2c, eeprom24xx and mdio
# decoders and checked against the machines (native); and the Windows command's recordings,
# byte for byte the native command's (under Wine, next to a native build in build/native).
if(TARGET velmar3_command AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tools/check_waveforms.py)
  find_program(VELMAR3_WAVE_PYTHON NAMES python3 REQUIRED)
  set(_table ${CMAKE_CURRENT_SOURCE_DIR}/waveforms/scenarios.json)
  if(WIN32)
    set(VELMAR3_NATIVE_COMMAND ${CMAKE_SOURCE_DIR}/build/native/velmar3 CACHE FILEPATH
      "the native velmar3 command the Windows one's recordings are compared with")
    add_test(NAME waveforms_same_as_native
      COMMAND ${VELMAR3_WAVE_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tools/check_waveforms.py
              --command $<TARGET_FILE:velmar3_command> --wine ${CMAKE_BINARY_DIR}/wine-run.sh
              --same-as ${VELMAR3_NATIVE_COMMAND} ${_table})
    set_tests_properties(waveforms_same_as_native PROPERTIES FIXTURES_REQUIRED wine)
  else()
    find_program(VELMAR3_SIGROK_CLI NAMES sigrok-cli)
    if(NOT VELMAR3_SIGROK_CLI)
      set(VELMAR3_SIGROK_CLI sigrok-cli)  # the test says to run scripts/bootstrap.sh
    endif()
    add_test(NAME waveforms_decoded
      COMMAND ${VELMAR3_WAVE_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tools/check_waveforms.py
              --command $<TARGET_FILE:velmar3_command> --sigrok ${VELMAR3_SIGROK_CLI} ${_table})
    # ...and that the check fails recordings and machines that do not agree.
    add_test(NAME waveforms_check_detects
      COMMAND ${VELMAR3_WAVE_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tools/check_waveforms_detects.py
              --command $<TARGET_FILE:velmar3_command> --sigrok ${VELMAR3_SIGROK_CLI} ${_table})
  endif()
endif()
