# Cross-compiles for 64-bit Windows with Debian's mingw-w64 compilers (posix thread model)
# and runs the results under Wine: test discovery and every registered test go through
# CMAKE_CROSSCOMPILING_EMULATOR. Everything links statically, so the .exe and .dll files
# run without copying the compiler's runtime DLLs beside them. HALDRIX_QT_WINDOWS names a
# static Qt for 64-bit Windows, for the window program.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(HALDRIX_MINGW_TRIPLE x86_64-w64-mingw32)
set(HALDRIX_QT_PREFIX_VARIABLE HALDRIX_QT_WINDOWS)
set(HALDRIX_SQLITE_PREFIX_VARIABLE HALDRIX_SQLITE_WINDOWS)
set(HALDRIX_LIBPQ_PREFIX_VARIABLE HALDRIX_LIBPQ_WINDOWS)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
