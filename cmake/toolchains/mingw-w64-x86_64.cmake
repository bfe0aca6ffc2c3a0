# Cross-compiles for 64-bit Windows with Debian's mingw-w64 compilers (posix thread model)
# and runs the results under Wine: test discovery and every registered test go through
# CMAKE_CROSSCOMPILING_EMULATOR. Everything links statically, so the .exe and .dll files
# run without copying the compiler's runtime DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HALDRIX_MINGW_TRIPLE x86_64-w64-mingw32)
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

find_program(HALDRIX_WINE NAMES wine wine64)
if(HALDRIX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${HALDRIX_WINE})
endif()
