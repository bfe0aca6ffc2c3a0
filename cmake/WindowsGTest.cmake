# GoogleTest for a cross build. The host's libgtest is a Linux library, so the project's
# find_package(GTest) is answered here instead: a dependency provider (loaded through
# CMAKE_PROJECT_TOP_LEVEL_INCLUDES by the windows preset) builds Debian's googletest
# sources for the target and names the targets as FindGTest would.
set(HALDRIX_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources built for the target")

macro(haldrix_provide_gtest method package)
  if("${package}" STREQUAL "GTest")
    if(NOT TARGET GTest::gtest)
      if(NOT EXISTS ${HALDRIX_GTEST_SOURCE_DIR}/CMakeLists.txt)
        message(FATAL_ERROR "GoogleTest sources not found in ${HALDRIX_GTEST_SOURCE_DIR} (Debian package googletest)")
      endif()
      set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
      set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
      add_subdirectory(${HALDRIX_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL SYSTEM)
      foreach(lib gtest gtest_main gmock gmock_main)
        if(NOT TARGET GTest::${lib})
          add_library(GTest::${lib} ALIAS ${lib})
        endif()
      endforeach()
    endif()
    set(GTest_FOUND TRUE)
  endif()
  # Any other package falls through to the ordinary search.
endmacro()

cmake_language(SET_DEPENDENCY_PROVIDER haldrix_provide_gtest SUPPORTED_METHODS FIND_PACKAGE)
