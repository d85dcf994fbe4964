# Cross-compiles for LoongArch64 Linux (Loongson 3A5000, 3A6000) with
# g++-loongarch64-linux-gnu, which Debian has from 13 on; qemu-user runs
# what it builds.
set(CMAKE_SYSTEM_PROCESSOR loongarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
