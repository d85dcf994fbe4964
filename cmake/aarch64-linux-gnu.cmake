# Cross-compiles for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu;
# qemu-user runs what it builds.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
