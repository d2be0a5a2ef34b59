# The documentation's examples: every console block of the README and docs/, run exactly
# as written from the top of the source tree, and the files the docs quote.  The blocks name
# the command as build/native/velmar3, so the test belongs to that build (native only: the
# examples show trace lines, which the Windows DLL drops).
if(NOT WIN32 AND TARGET velmar3_command AND CMAKE_BINARY_DIR STREQUAL "${CMAKE_SOURCE_DIR}/build/native")
  find_program(VELMAR3_DOC_PYTHON NAMES python3 REQUIRED)
  file(GLOB _velmar3_docs RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
  add_test(NAME doc_examples
    COMMAND ${VELMAR3_DOC_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tools/check_doc_examples.py
            --root ${CMAKE_SOURCE_DIR} README.md ${_velmar3_docs})
endif()
