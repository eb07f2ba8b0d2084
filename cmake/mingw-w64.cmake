# SPDX-License-Identifier: MIT
# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix thread
# model, for std::thread and std::mutex). SDL2, libpng, zlib, GoogleTest and
# CLI11 are looked for in GLYPH_WINDOWS_PREFIX, where tools/windows.sh builds
# them; nothing of the build machine's own libraries is used.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT GLYPH_WINDOWS_PREFIX)
    set(GLYPH_WINDOWS_PREFIX "$ENV{GLYPH_WINDOWS_PREFIX}")
endif()
if(NOT GLYPH_WINDOWS_PREFIX)
    message(FATAL_ERROR "Give the libraries' prefix: -DGLYPH_WINDOWS_PREFIX=... (tools/windows.sh build does)")
endif()
# try_compile's projects read this file too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GLYPH_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${GLYPH_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${GLYPH_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(ENV{PKG_CONFIG_PATH} "")

# The programs run under Wine (gtest's test lists, ctest).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# The same bytes in every build: GCC names an object's link-time sections
# from a random seed unless given one; the object's own name, relative to
# the build folder, is the same wherever the folder is.
set(CMAKE_C_COMPILE_OBJECT
    "<CMAKE_C_COMPILER> <DEFINES> <INCLUDES> <FLAGS> -frandom-seed=<OBJECT> -o <OBJECT> -c <SOURCE>")
set(CMAKE_CXX_COMPILE_OBJECT
    "<CMAKE_CXX_COMPILER> <DEFINES> <INCLUDES> <FLAGS> -frandom-seed=<OBJECT> -o <OBJECT> -c <SOURCE>")
