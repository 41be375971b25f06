# Cross-builds for another Linux processor with Debian's cross compiler,
# and runs the programs and the tests under qemu-user. KIVO_TARGET names
# the processor's line in targets.tsv, which gives everything else.
set(CMAKE_SYSTEM_NAME Linux)

# The small projects that CMake builds to check the compiler read this file
# too, and need the same line.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KIVO_TARGET)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/targets.tsv rows REGEX "^${KIVO_TARGET}[ \t]")
string(REGEX REPLACE "[ \t]+" ";" fields "${rows}")
list(LENGTH fields count)
if(NOT count EQUAL 10)
  message(FATAL_ERROR "KIVO_TARGET is '${KIVO_TARGET}', which names no line of cmake/targets.tsv")
endif()
list(GET fields 2 CMAKE_SYSTEM_PROCESSOR)
list(GET fields 3 triplet)
list(GET fields 4 emulator)
list(GET fields 5 cpu)
if(triplet STREQUAL "-" OR emulator STREQUAL "-")
  message(FATAL_ERROR "cmake/targets.tsv: the line of '${KIVO_TARGET}' names no cross compiler or emulator")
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
find_program(KIVO_QEMU_PROGRAM ${emulator} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KIVO_QEMU_PROGRAM})
if(NOT cpu STREQUAL "-")
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -cpu ${cpu})
endif()
list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -L /usr/${triplet})
