# 32-bit x86 Linux, with Debian's g++-i686-linux-gnu, run under qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KIVO_TRIPLET i686-linux-gnu)
set(KIVO_DEBIAN_ARCH i386)
set(KIVO_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
