# corvanta_add_test_suite(name SOURCES a.cpp b.cpp [LIBS extra...])
# One GoogleTest executable per subsystem, linked against the static library, run as one ctest test.
find_package(GTest REQUIRED)
# Under an emulator (Wine) a hung suite must end well before the CI job's own limit.
set(CORVANTA_TEST_TIMEOUT 600 CACHE STRING "Seconds a test suite may run before ctest ends it")

function(corvanta_add_test_suite name)
    cmake_parse_arguments(SUITE "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${SUITE_SOURCES})
    target_link_libraries(${name} PRIVATE corvanta_core_static GTest::gtest_main GTest::gmock ${SUITE_LIBS})
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${CORVANTA_TEST_TIMEOUT})
endfunction()
