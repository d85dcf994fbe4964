# Cross-compiles for 64-bit RISC-V Linux (RV64GC) with g++-riscv64-linux-gnu
# of Debian 13 or later: bookworm's has no rcrt1.o, so cannot link -static-pie.
# qemu-user runs what it builds.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
