# quorvex_unit_test(NAME SOURCES ... LIBS ...): one GoogleTest executable, its cases in CTest.
function(quorvex_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE QUORVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                              QUORVEX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
