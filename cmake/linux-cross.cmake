# Cross-builds for another Linux processor with Debian's cross compiler,
# and runs the programs and the tests under qemu-user. KIVO_TARGET names
# the processor's row of targets.tsv, which gives everything else.
set(CMAKE_SYSTEM_NAME Linux)

include(${CMAKE_CURRENT_LIST_DIR}/table.cmake)
kivo_toolchain_row(${CMAKE_CURRENT_LIST_DIR}/targets.tsv target KIVO_TARGET)
set(CMAKE_SYSTEM_PROCESSOR ${target_${KIVO_TARGET}_processor})
set(triplet ${target_${KIVO_TARGET}_triplet})
kivo_target_runner(${KIVO_TARGET})
if(triplet STREQUAL "-" OR NOT runner)
  message(FATAL_ERROR "cmake/targets.tsv: the row of '${KIVO_TARGET}' names no cross compiler or emulator")
endif()

set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The static programs need nothing of the target's system on the host. The
# test programs and the dynamic programs find their loader and libraries
# under the cross root.
list(POP_FRONT runner emulator)
find_program(KIVO_QEMU_PROGRAM ${emulator} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KIVO_QEMU_PROGRAM} ${runner})
