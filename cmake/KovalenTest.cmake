# kovalen_add_gtest(NAME <target> LABEL unit|e2e|dialog SOURCES ... LIBS ...
#                   [TIMEOUT <seconds>] [COST <n>] [ENVIRONMENT VAR=value ...])
# unit: pure logic, also run under the sanitizers.
# e2e: talks to pcscd and the virtual reader.
# dialog: Qt Test on the offscreen platform (set for it), may also use the reader.
# An e2e or dialog program starts a pcscd and a working directory of its own
# before its first case (kv_testservice), so its cases run in parallel with
# any others; kovalen_add_machine_pcscd_case runs cases on the machine's.
# Each test case becomes a ctest test of its own, "<target>.<Suite>.<Case>",
# found when ctest runs (so a program that is not built in a tree, as in the
# sanitizer trees, costs nothing there). TIMEOUT (default 600) applies to
# each case. COST (ctest's property) puts a long case first when ctest runs
# tests in parallel, before it has timings of its own.
include(GoogleTest)
function(kovalen_add_gtest)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT;COST" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${T_NAME} ${T_SOURCES})
  # The sanitizer tree of the unit tests runs nothing else (ctest -L unit):
  # it builds no other test program unless asked by name.
  if(KOVALEN_UNIT_ONLY AND NOT T_LABEL STREQUAL "unit")
    set_target_properties(${T_NAME} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  if(NOT T_LABEL STREQUAL "unit" AND TARGET kv_testservice)
    target_link_libraries(${T_NAME} PRIVATE kv_testservice)
  endif()
  target_compile_definitions(${T_NAME} PRIVATE
    KOVALEN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KOVALEN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # The test's own sources at -O1 in the Release tree: the code under test
  # lives in the libraries, built as shipped; the cases themselves gain
  # nothing from -O3, which costs a fifth more compile time for them.
  target_compile_options(${T_NAME} PRIVATE $<$<CONFIG:Release>:-O1>)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set(_labels ${T_LABEL})
  set(_environment ${T_ENVIRONMENT})
  if(T_LABEL STREQUAL "dialog")
    list(APPEND _environment "QT_QPA_PLATFORM=offscreen")
  endif()
  # The thread tests of the ThreadSanitizer tree: any report fails the test
  # (and the programs it runs, which inherit the options).
  if(KOVALEN_TSAN AND T_NAME IN_LIST KOVALEN_TSAN_TESTS)
    list(APPEND _labels tsan)
    list(APPEND _environment
      "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp second_deadlock_stack=1 exitcode=66")
  endif()
  gtest_discover_tests(${T_NAME}
    TEST_PREFIX "${T_NAME}."
    TEST_LIST ${T_NAME}_CASES
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    NO_PRETTY_VALUES
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60)
  # gtest_discover_tests passes its PROPERTIES through a flat list, which
  # breaks list values (two labels, two environment entries); so the
  # properties are set by a script of our own that ctest reads after the
  # discovered cases, where lists keep their shape.
  set(_script "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_properties.cmake")
  set(_properties "LABELS [==[${_labels}]==] TIMEOUT ${T_TIMEOUT}")
  if(T_COST)
    string(APPEND _properties " COST ${T_COST}")
  endif()
  if(_environment)
    string(APPEND _properties " ENVIRONMENT [==[${_environment}]==]")
  endif()
  file(WRITE "${_script}"
    "if(${T_NAME}_CASES)\n"
    "  set_tests_properties(\${${T_NAME}_CASES} PROPERTIES ${_properties})\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_script}")
endfunction()

# kovalen_add_machine_pcscd_case(<target> <gtest filter>): the cases of an
# e2e program that the filter names, once more on the machine's pcscd and
# vpcd slots under the machine-wide reader lock, as run.sh and a user meet
# them (ctest test "<target>.machine_pcscd"). RESOURCE_LOCK keeps ctest from
# running two of these at once; the reader lock keeps off everyone else.
function(kovalen_add_machine_pcscd_case NAME FILTER)
  add_test(NAME ${NAME}.machine_pcscd COMMAND ${NAME} --gtest_filter=${FILTER}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${NAME}.machine_pcscd PROPERTIES
    LABELS e2e TIMEOUT 600 ENVIRONMENT KOVALEN_TEST_PCSCD=machine RESOURCE_LOCK reader)
endfunction()

# kovalen_library(<target> LIBS ...): a static library of every .cpp in the
# current folder (an interface library while the folder has none yet).
function(kovalen_library NAME)
  cmake_parse_arguments(L "" "" "LIBS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(_sources)
    add_library(${NAME} STATIC ${_sources})
    target_include_directories(${NAME} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${NAME} PUBLIC ${L_LIBS})
  else()
    add_library(${NAME} INTERFACE)
    target_include_directories(${NAME} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${NAME} INTERFACE ${L_LIBS})
  endif()
endfunction()
