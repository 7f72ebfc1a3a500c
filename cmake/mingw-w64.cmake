# Cross-builds the program and its tests for 64-bit Windows with Debian's MinGW-w64 (posix
# threads); the libraries Debian's JUCE leaves out come from the sysroot that
# scripts/windows-sysroot.sh prepares, the tests run through Wine.

set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)

set (CENTER_MINGW_TRIPLET x86_64-w64-mingw32)
set (CMAKE_C_COMPILER ${CENTER_MINGW_TRIPLET}-gcc-posix)
set (CMAKE_CXX_COMPILER ${CENTER_MINGW_TRIPLET}-g++-posix)
set (CMAKE_RC_COMPILER ${CENTER_MINGW_TRIPLET}-windres)

# Try-compiles re-read this file with a fresh cache; the environment carries the sysroot there.
if (NOT CENTER_WINDOWS_SYSROOT AND DEFINED ENV{CENTER_WINDOWS_SYSROOT})
    set (CENTER_WINDOWS_SYSROOT $ENV{CENTER_WINDOWS_SYSROOT})
endif ()
if (NOT CENTER_WINDOWS_SYSROOT)
    message (FATAL_ERROR "Set CENTER_WINDOWS_SYSROOT to the folder that scripts/windows-sysroot.sh prepared")
endif ()
list (APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CENTER_WINDOWS_SYSROOT)

set (CMAKE_FIND_ROOT_PATH ${CENTER_WINDOWS_SYSROOT} /usr/${CENTER_MINGW_TRIPLET})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe each: no MinGW runtime DLLs to carry next to the programs.
set (CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set (CMAKE_CROSSCOMPILING_EMULATOR wine)
