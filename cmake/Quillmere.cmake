# Shared helpers for the project's targets.

# quillmere_add_test(NAME SOURCES ... [LIBS ...])
# One QtTest executable, registered with CTest and run offscreen. LIBS defaults to the
# models library; view tests pass quillmere_views.
function(quillmere_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LIBS)
    set(ARG_LIBS quillmere_models)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QUILLMERE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} quillmere_testsupport Qt6::Test)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUILLMERE_TEST_FIXTURES=${CMAKE_SOURCE_DIR}/tests/fixtures;QUILLMERE_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output"
    TIMEOUT 120)
endfunction()
