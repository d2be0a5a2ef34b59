# The command as a user meets it: answers explained, conventions, the views of one adapter;
# natively, and as the Windows command with the real DLL under Wine.
if(TARGET velmar3_command)
  find_program(VELMAR3_CLI_PYTHON NAMES python3 REQUIRED)
  if(WIN32)
    add_test(NAME cli_wine
      COMMAND ${VELMAR3_CLI_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tools/check_cli.py
              --command $<TARGET_FILE:velmar3_command> --wine ${CMAKE_BINARY_DIR}/wine-run.sh)
    set_tests_properties(cli_wine PROPERTIES FIXTURES_REQUIRED wine)
  else()
    set(_limit "")
    if(CMAKE_CXX_FLAGS MATCHES "sanitize=address")
      set(_limit --no-memory-limit)  # the sanitizer's shadow memory needs the address space
    endif()
    add_test(NAME cli_native
      COMMAND ${VELMAR3_CLI_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tools/check_cli.py
              --command $<TARGET_FILE:velmar3_command> ${_limit})
    # machine show and machine import against the real lspci (pciutils), natively: the
    # test says it is skipped where lspci is not installed.
    add_test(NAME lspci_agrees
      COMMAND ${VELMAR3_CLI_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tools/check_lspci.py
              --command $<TARGET_FILE:velmar3_command>)
    set_tests_properties(lspci_agrees PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endif()
