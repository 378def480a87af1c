# kovalen_add_gtest(NAME <target> LABEL unit|e2e|dialog SOURCES ... LIBS ...
#                   [TIMEOUT <seconds>] [ENVIRONMENT VAR=value ...])
# unit: pure logic, also run under the sanitizers.
# e2e: talks to pcscd and the virtual reader; serialised on the "reader" lock.
# dialog: Qt Test on the offscreen platform (set for it), may also use the reader.
# Each test case becomes a ctest test of its own, "<target>.<Suite>.<Case>",
# found when ctest runs (so a program that is not built in a tree, as in the
# sanitizer trees, costs nothing there). TIMEOUT (default 600) applies to
# each case.
include(GoogleTest)
function(kovalen_add_gtest)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${T_NAME} PRIVATE
    KOVALEN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KOVALEN_BINARY_DIR="${PROJECT_BINARY_DIR}")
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
  if(_environment)
    string(APPEND _properties " ENVIRONMENT [==[${_environment}]==]")
  endif()
  if(NOT T_LABEL STREQUAL "unit")
    string(APPEND _properties " RESOURCE_LOCK reader")
  endif()
  file(WRITE "${_script}"
    "if(${T_NAME}_CASES)\n"
    "  set_tests_properties(\${${T_NAME}_CASES} PROPERTIES ${_properties})\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_script}")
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
