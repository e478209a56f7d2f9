# Cross-builds the non-Qt layers for 64-bit Windows with MinGW-w64; programs run under Wine.
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
# The posix thread model: the win32 one lacks std::mutex and std::thread.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Windows 7 is the oldest Windows the product supports: the headers then hide every newer
# declaration, so a call that would stop the program from loading there fails to compile instead.
# Anything newer is looked up at run time (GetProcAddress) with a Windows 7 path beside it.
set(VERIDOCK_WINDOWS_VERSION_DEFINES "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601 -DNTDDI_VERSION=0x06010000")
set(CMAKE_C_FLAGS_INIT "${VERIDOCK_WINDOWS_VERSION_DEFINES}")
set(CMAKE_CXX_FLAGS_INIT "${VERIDOCK_WINDOWS_VERSION_DEFINES}")
# One self-contained .exe each: Wine needs no MinGW runtime DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Debian's wine64 has no /usr/bin/wine.
find_program(VERIDOCK_WINE64 wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VERIDOCK_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${VERIDOCK_WINE64}")
endif()
