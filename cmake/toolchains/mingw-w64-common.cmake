# The part of the Windows cross builds that both word sizes share: Debian's mingw-w64
# compilers (posix thread model) named by HALDRIX_MINGW_TRIPLE, static linking, Wine as the
# emulator, and Qt for Windows when a prefix is given. Included by mingw-w64-<cpu>.cmake
# after it has set HALDRIX_MINGW_TRIPLE and HALDRIX_QT_PREFIX_VARIABLE.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${HALDRIX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HALDRIX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${HALDRIX_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${HALDRIX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC 12 reports false -Wrestrict overlaps inside std::string concatenation at -O3 (GCC bug
# 105651), more often for this target than for Linux, where the warning stays on.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Release programs carry no symbol table (a static Qt program is about 20 MB instead of 37).
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE_INIT "-s")

# Qt for Windows: a static Qt installation prefix for this target, given in the cache
# variable named by HALDRIX_QT_PREFIX_VARIABLE (the presets fill it from the environment
# variable of the same name). With it the window program is built; without it only the
# Qt-free part. The host tools (moc, rcc, uic) are the host's own Qt of the same version.
set(HALDRIX_QT_WINDOWS_PREFIX "${${HALDRIX_QT_PREFIX_VARIABLE}}")
if(HALDRIX_QT_WINDOWS_PREFIX)
  if(NOT EXISTS "${HALDRIX_QT_WINDOWS_PREFIX}/lib/cmake/Qt6/Qt6Config.cmake")
    message(FATAL_ERROR "${HALDRIX_QT_PREFIX_VARIABLE}=${HALDRIX_QT_WINDOWS_PREFIX} is not a Qt 6 prefix")
  endif()
  list(APPEND CMAKE_FIND_ROOT_PATH "${HALDRIX_QT_WINDOWS_PREFIX}")
  list(APPEND CMAKE_PREFIX_PATH "${HALDRIX_QT_WINDOWS_PREFIX}")
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
  set(HALDRIX_WITH_QT ON)
else()
  set(HALDRIX_WITH_QT OFF)
endif()

# SQLite for Windows (include/sqlite3.h, lib/libsqlite3.a), for haldrix-cli's production
# records: a prefix in the cache variable named by HALDRIX_SQLITE_PREFIX_VARIABLE (the
# presets fill it from the environment; scripts/lib/sqlite-windows.sh unpacks one).
set(HALDRIX_SQLITE_WINDOWS_PREFIX "${${HALDRIX_SQLITE_PREFIX_VARIABLE}}")
if(HALDRIX_SQLITE_WINDOWS_PREFIX)
  if(NOT EXISTS "${HALDRIX_SQLITE_WINDOWS_PREFIX}/include/sqlite3.h")
    message(FATAL_ERROR "${HALDRIX_SQLITE_PREFIX_VARIABLE}=${HALDRIX_SQLITE_WINDOWS_PREFIX} holds no include/sqlite3.h")
  endif()
  list(APPEND CMAKE_FIND_ROOT_PATH "${HALDRIX_SQLITE_WINDOWS_PREFIX}")
endif()

# libpq for Windows (include/libpq-fe.h, the static lib/libpq_static.a, libpgcommon.a,
# libpgport.a), for the production records on a PostgreSQL server: a prefix in the cache
# variable named by HALDRIX_LIBPQ_PREFIX_VARIABLE (scripts/lib/libpq-windows.sh unpacks one).
# Without it the build refuses postgresql:// URIs.
set(HALDRIX_LIBPQ_WINDOWS_PREFIX "${${HALDRIX_LIBPQ_PREFIX_VARIABLE}}")
if(HALDRIX_LIBPQ_WINDOWS_PREFIX AND NOT EXISTS "${HALDRIX_LIBPQ_WINDOWS_PREFIX}/include/libpq-fe.h")
  message(FATAL_ERROR "${HALDRIX_LIBPQ_PREFIX_VARIABLE}=${HALDRIX_LIBPQ_WINDOWS_PREFIX} holds no include/libpq-fe.h")
endif()

# Test programs run under Wine through cmake/toolchains/wine-ctest.sh, which starts a program
# again when Wine failed to start it.
find_program(HALDRIX_WINE NAMES wine wine64)
if(HALDRIX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-ctest.sh ${HALDRIX_WINE})
endif()
