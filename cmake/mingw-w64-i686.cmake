# Cross-compiles for 32-bit Windows, back to Windows XP, with Debian's
# mingw-w64 (POSIX threads model), as mingw-w64.cmake does for 64-bit.
set(MINGW_TARGET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
