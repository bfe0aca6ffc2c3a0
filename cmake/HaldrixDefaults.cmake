# Common compile options for every target of the project.
function(haldrix_defaults target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /permissive-)
    if(HALDRIX_DEVELOPER)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                                               -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
                                               -Woverloaded-virtual -Wconversion -Wsign-conversion)
    if(HALDRIX_DEVELOPER)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()

# Every test program is checked for leaks under the sanitizers build, the window tests too
# (on the offscreen platform Qt frees what it takes). The setting is appended to whatever
# ASAN_OPTIONS the caller exported, and the last setting wins, so scripts may keep leak
# checking off for the programs they start themselves.
set(HALDRIX_CHECK_LEAKS "ASAN_OPTIONS=string_append::detect_leaks=1")

# haldrix_test(name SOURCES ... LIBS ... [LABELS ...]): a GoogleTest program registered with
# CTest, checked for leaks.
function(haldrix_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  haldrix_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT_MODIFICATION "${HALDRIX_CHECK_LEAKS}")
endfunction()

# haldrix_gui_test(name SOURCES ... LIBS ...): a GoogleTest program with a QApplication
# (testsupport/gui_test_main.cpp), run under the offscreen platform, labelled gui.
function(haldrix_gui_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/testsupport/gui_test_main.cpp)
  haldrix_defaults(${name})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Widgets Qt6::Test GTest::gtest GTest::gmock)
  if(NOT T_LABELS)
    set(T_LABELS gui)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                                  ENVIRONMENT_MODIFICATION "${HALDRIX_CHECK_LEAKS}")
endfunction()
