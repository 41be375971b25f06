# What every cross-build for another Linux has in common, included by the
# toolchain file of each processor once it has named:
#   CMAKE_SYSTEM_PROCESSOR  the processor, as CMake names it
#   KIVO_TRIPLET            the GNU triplet of Debian's cross compiler
#   KIVO_DEBIAN_ARCH        Debian's name for the processor, which the
#                           packages carry
#   KIVO_QEMU               the qemu-user program that runs its code here
# The programs and the tests are built with Debian's cross compiler and run
# under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${KIVO_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KIVO_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${KIVO_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The static programs need nothing of the target on the host; the test
# binary and the dynamic programs find their loader and libraries under the
# cross root.
find_program(KIVO_QEMU_PROGRAM ${KIVO_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KIVO_QEMU_PROGRAM} -L /usr/${KIVO_TRIPLET})
