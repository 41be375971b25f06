# 32-bit ARM Linux (ARMv7 with VFP and Thumb-2, as Debian's armhf), with
# Debian's g++-arm-linux-gnueabihf, run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(KIVO_TRIPLET arm-linux-gnueabihf)
set(KIVO_DEBIAN_ARCH armhf)
set(KIVO_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
