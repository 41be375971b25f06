# arm64 Linux, with Debian's g++-aarch64-linux-gnu, run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KIVO_TRIPLET aarch64-linux-gnu)
set(KIVO_DEBIAN_ARCH arm64)
set(KIVO_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
