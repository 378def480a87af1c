# kovalen_add_gtest(NAME <target> LABEL unit|e2e|dialog SOURCES ... LIBS ...)
# unit: pure logic, also run under the sanitizers.
# e2e: talks to pcscd and the virtual reader; serialised on the "reader" lock.
# dialog: Qt Test on the offscreen platform, may also use the reader.
function(kovalen_add_gtest)
  cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${T_NAME} PRIVATE
    KOVALEN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KOVALEN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL}" TIMEOUT 600)
  if(NOT T_LABEL STREQUAL "unit")
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK reader)
  endif()
  # The thread tests of the ThreadSanitizer tree: any report fails the test
  # (and the programs it runs, which inherit the options).
  if(KOVALEN_TSAN AND T_NAME IN_LIST KOVALEN_TSAN_TESTS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL};tsan")
    set_property(TEST ${T_NAME} APPEND PROPERTY ENVIRONMENT
      "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp second_deadlock_stack=1 exitcode=66")
  endif()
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
