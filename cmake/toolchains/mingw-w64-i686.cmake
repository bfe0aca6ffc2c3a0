# Cross-compiles for 32-bit Windows with Debian's mingw-w64 compilers (posix thread model),
# statically linked. 32-bit programs cannot run on a host whose kernel refuses i386 code, so
# this build is compiled, linked and inspected, not run. HALDRIX_QT_WINDOWS_X86 names a
# static Qt for 32-bit Windows, for the window program.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(HALDRIX_MINGW_TRIPLE i686-w64-mingw32)
set(HALDRIX_QT_PREFIX_VARIABLE HALDRIX_QT_WINDOWS_X86)
set(HALDRIX_SQLITE_PREFIX_VARIABLE HALDRIX_SQLITE_WINDOWS_X86)
set(HALDRIX_LIBPQ_PREFIX_VARIABLE HALDRIX_LIBPQ_WINDOWS_X86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
