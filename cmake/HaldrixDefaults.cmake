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
    if(NOT WIN32)
      # Each function and datum in a section of its own, so that a program linked with
      # --gc-sections leaves out what it never calls (haldrix-cli: 4.9 -> 4.0 MB, and a start
      # that touches fewer pages).
      target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
    endif()
    if(HALDRIX_DEVELOPER)
      target_compile_options(${target} PRIVATE -Werror)
    elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      # GCC 12 at -O3 warns of overlapping copies inside std::string's operator+ that cannot
      # happen (GCC bug 105651, mended in GCC 13); the warning says nothing about our code.
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)
    endif()
  endif()
endfunction()

# Every test program is checked for leaks under the sanitizers build, the window tests too
# (on the offscreen platform Qt frees what it takes). The setting is appended to whatever
# ASAN_OPTIONS the caller exported, and the last setting wins, so scripts may keep leak
# checking off for the programs they start themselves.
set(HALDRIX_CHECK_LEAKS "ASAN_OPTIONS=string_append::detect_leaks=1")

# A test case that has not ended after this long hangs (the slowest takes seconds).
set(HALDRIX_TEST_HANG_SECONDS 600)
# Listing a program's test cases: a loaded machine, or Wine starting a Windows program, can
# take longer than CTest's 5 seconds.
set(HALDRIX_DISCOVERY_SECONDS 120)

# haldrix_test(name SOURCES ... LIBS ... [LABELS ...]): a GoogleTest program registered with
# CTest, checked for leaks, labelled unit unless LABELS says otherwise.
function(haldrix_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  haldrix_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  # The tests wait for events without time limits of their own; a hang ends here.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT ${HALDRIX_DISCOVERY_SECONDS}
                       PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT_MODIFICATION "${HALDRIX_CHECK_LEAKS}"
                                  TIMEOUT ${HALDRIX_TEST_HANG_SECONDS})
  # The target unit-tests builds the unit test programs alone (scripts/test.sh --quick).
  if("unit" IN_LIST T_LABELS)
    if(NOT TARGET unit-tests)
      add_custom_target(unit-tests)
    endif()
    add_dependencies(unit-tests ${name})
  endif()
endfunction()

# haldrix_gui_program(name SOURCES ... LIBS ...): a GoogleTest program with a QApplication
# (testsupport/gui_test_main.cpp), not registered with CTest.
function(haldrix_gui_program name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/testsupport/gui_test_main.cpp)
  haldrix_defaults(${name})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Widgets Qt6::Test GTest::gtest GTest::gmock)
endfunction()

# haldrix_gui_test(name SOURCES ... LIBS ...): a GoogleTest program with a QApplication
# (testsupport/gui_test_main.cpp), run under the offscreen platform, labelled gui.
function(haldrix_gui_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  haldrix_gui_program(${name} SOURCES ${T_SOURCES} LIBS ${T_LIBS})
  if(NOT T_LABELS)
    set(T_LABELS gui)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT ${HALDRIX_DISCOVERY_SECONDS}
                       PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                                  ENVIRONMENT_MODIFICATION "${HALDRIX_CHECK_LEAKS}"
                                  TIMEOUT ${HALDRIX_TEST_HANG_SECONDS})
endfunction()

# haldrix_folder_tests(PREFIX p LIBS ... [SOURCES ...] [GUI_LIBS ...] [GUI] [SKIP ...]
#                      [TARGETS var]):
# every *_test.cpp of the calling folder but those named in SKIP (file names without
# .cpp) is one test program, named p_<file name>, built from that file and the SOURCES
# shared by the folder.
# - *_posix_* files are built only on POSIX systems, *_win32_* files only on Windows;
# - *_gui_test.cpp files, or every file with GUI, are window tests (haldrix_gui_test,
#   linking GUI_LIBS when given, else LIBS) and are left out of builds without Qt;
# - names holding _e2e_ or _process_ start real programs and are labelled e2e, the
#   others unit.
# TARGETS names a variable that receives the test programs made, for extra dependencies.
function(haldrix_folder_tests)
  cmake_parse_arguments(F "GUI" "PREFIX;TARGETS" "LIBS;GUI_LIBS;SOURCES;SKIP" ${ARGN})
  if(NOT F_GUI_LIBS)
    set(F_GUI_LIBS ${F_LIBS})
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  set(made)
  foreach(src IN LISTS tests)
    get_filename_component(name ${src} NAME_WE)
    if((WIN32 AND name MATCHES "_posix_") OR (NOT WIN32 AND name MATCHES "_win32_")
       OR name IN_LIST F_SKIP)
      continue()
    endif()
    set(target ${F_PREFIX}_${name})
    if(F_GUI OR name MATCHES "_gui_test$")
      if(NOT HALDRIX_WITH_QT OR NOT HALDRIX_WITH_QT_TESTS)
        continue()
      endif()
      haldrix_gui_test(${target} SOURCES ${src} ${F_SOURCES} LIBS ${F_GUI_LIBS})
    else()
      set(labels unit)
      if(name MATCHES "_e2e_|_process_")
        set(labels e2e)
      endif()
      haldrix_test(${target} SOURCES ${src} ${F_SOURCES} LIBS ${F_LIBS} LABELS ${labels})
    endif()
    list(APPEND made ${target})
  endforeach()
  if(F_TARGETS)
    set(${F_TARGETS} ${made} PARENT_SCOPE)
  endif()
endfunction()
