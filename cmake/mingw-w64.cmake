# mingw-w64.cmake - cross-builds the game for 64-bit Windows with MinGW-w64 (the "posix"
# thread model, whose std::thread the tests use):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HD_MINGW_PREFIX x86_64-w64-mingw32 CACHE STRING "Target prefix of the MinGW-w64 tools")
set(CMAKE_C_COMPILER ${HD_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HD_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${HD_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${HD_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and tools started by CTest run through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
