# Native build: the library as a shared object that a host loads afresh, bound through
# the symbols its host exports.
set_target_properties(velmar3_objects velmar3_hw PROPERTIES POSITION_INDEPENDENT_CODE ON)
# The version script keeps every symbol but the four exports local.  Unique symbols would
# keep the object mapped after its last unload; clang never makes them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(VELMAR3_NO_UNIQUE -fno-gnu-unique)
endif()
# No symbol of the library can be interposed, so its calls to its own routines may be
# bound and inlined when it is compiled, as a DLL's always may (PE has no interposition).
set(VELMAR3_NATIVE_FLAGS ${VELMAR3_NO_UNIQUE} -fno-semantic-interposition)
target_compile_options(velmar3_objects PRIVATE ${VELMAR3_NATIVE_FLAGS})
target_compile_options(velmar3_hw PRIVATE ${VELMAR3_NATIVE_FLAGS})

add_library(velmar3 SHARED $<TARGET_OBJECTS:velmar3_objects> $<TARGET_OBJECTS:velmar3_hw>
            ${CMAKE_SOURCE_DIR}/platform/seam_native.cpp)
target_include_directories(velmar3 PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
target_compile_options(velmar3 PRIVATE ${VELMAR3_LIBRARY_FLAGS} ${VELMAR3_NATIVE_FLAGS})
target_link_options(velmar3 PRIVATE
  -Wl,--version-script=${CMAKE_SOURCE_DIR}/setup/velmar3.map)
set_target_properties(velmar3 PROPERTIES LINK_DEPENDS ${CMAKE_SOURCE_DIR}/setup/velmar3.map
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The library code linked straight into tests of the hardware layer and the benchmark: the
# setup and bus objects, with the hardware layer's own objects and its binding to a machine
# (host/hw_binding.h), so that each object is linked once.
add_library(velmar3_core STATIC $<TARGET_OBJECTS:velmar3_objects>)
target_include_directories(velmar3_core PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
target_link_libraries(velmar3_core PUBLIC velmar3_hw_binding)
