# The documentation's examples: its velmar3 command lines, the setup-script fragment and the
# files it quotes, checked against this build's command (native only: the examples show
# trace lines, which the Windows DLL drops).
if(NOT WIN32 AND TARGET velmar3_command)
  find_program(VELMAR3_DOC_PYTHON NAMES python3 REQUIRED)
  add_test(NAME doc_examples
    COMMAND ${VELMAR3_DOC_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tools/check_doc_examples.py
            --command $<TARGET_FILE:velmar3_command> --root ${CMAKE_SOURCE_DIR}
            README.md docs/README.md docs/setup-scripts.md docs/configuration-tools.md
            docs/waveforms.md)
endif()
