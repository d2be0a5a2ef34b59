# Windows build: a freestanding NT 4.0 DLL that imports only kernel32, msvcrt and
# netdtect, with its dialog template laid out byte for byte.
find_program(VELMAR3_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/libnetdtect.a
  COMMAND ${CMAKE_DLLTOOL} -k -m i386 -d ${CMAKE_SOURCE_DIR}/platform/netdtect.def
          -l ${CMAKE_BINARY_DIR}/libnetdtect.a
  DEPENDS ${CMAKE_SOURCE_DIR}/platform/netdtect.def
  COMMENT "netdtect import library")

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/res/options_dialog.bin
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/res
  COMMAND ${VELMAR3_PYTHON} ${CMAKE_SOURCE_DIR}/res/make_dialog.py
          ${CMAKE_BINARY_DIR}/res/options_dialog.bin
  DEPENDS ${CMAKE_SOURCE_DIR}/res/make_dialog.py
  COMMENT "IDD_OPTIONS dialog template")

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/res/velmar3_res.o
  COMMAND ${CMAKE_RC_COMPILER} -I ${CMAKE_BINARY_DIR}/res -O coff
          -i ${CMAKE_SOURCE_DIR}/res/velmar3.rc -o ${CMAKE_BINARY_DIR}/res/velmar3_res.o
  DEPENDS ${CMAKE_SOURCE_DIR}/res/velmar3.rc ${CMAKE_BINARY_DIR}/res/options_dialog.bin
  COMMENT "library resources")
set_source_files_properties(${CMAKE_BINARY_DIR}/res/velmar3_res.o PROPERTIES
  EXTERNAL_OBJECT TRUE GENERATED TRUE)
add_custom_target(velmar3_generated DEPENDS ${CMAKE_BINARY_DIR}/libnetdtect.a
  ${CMAKE_BINARY_DIR}/res/velmar3_res.o)

add_library(velmar3 SHARED
  $<TARGET_OBJECTS:velmar3_objects>
  $<TARGET_OBJECTS:velmar3_hw>
  ${CMAKE_SOURCE_DIR}/platform/seam_win32.cpp
  ${CMAKE_SOURCE_DIR}/setup/velmar3.def
  ${CMAKE_BINARY_DIR}/res/velmar3_res.o)
add_dependencies(velmar3 velmar3_generated)
target_include_directories(velmar3 PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
target_compile_options(velmar3 PRIVATE ${VELMAR3_LIBRARY_FLAGS})
target_link_options(velmar3 PRIVATE
  -nostdlib -Wl,-e,_DllMain@12 -Wl,--subsystem,windows
  -Wl,--major-os-version,4 -Wl,--minor-os-version,0
  -Wl,--major-subsystem-version,4 -Wl,--minor-subsystem-version,0
  -Wl,--dynamicbase -Wl,--nxcompat)
target_link_libraries(velmar3 PRIVATE ${CMAKE_BINARY_DIR}/libnetdtect.a kernel32 msvcrt gcc)
set_target_properties(velmar3 PROPERTIES PREFIX "" OUTPUT_NAME velmar3
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  LINK_DEPENDS "${CMAKE_SOURCE_DIR}/setup/velmar3.def;${CMAKE_BINARY_DIR}/libnetdtect.a")

# Programs that run under Wine carry their C++ runtime inside.
set(CMAKE_EXE_LINKER_FLAGS "${CMAKE_EXE_LINKER_FLAGS} -static -static-libgcc -static-libstdc++")

# Wine runs every Windows test program; the prefix lives in the build tree.
set(VELMAR3_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-prefix.sh.in ${CMAKE_BINARY_DIR}/wine-prefix.sh
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
