# Cross-builds the Windows console programs with Debian's mingw-w64. The
# tests run them, and themselves, under wine (see tests/CMakeLists.txt).
# KIVO_WINDOWS names the build's row of cmake/windows.tsv, which gives its
# processor and compiler.
set(CMAKE_SYSTEM_NAME Windows)

include(${CMAKE_CURRENT_LIST_DIR}/table.cmake)
kivo_toolchain_row(${CMAKE_CURRENT_LIST_DIR}/windows.tsv windows KIVO_WINDOWS)
set(CMAKE_SYSTEM_PROCESSOR ${windows_${KIVO_WINDOWS}_processor})
set(triplet ${windows_${KIVO_WINDOWS}_triplet})

set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A Windows machine has no mingw runtime DLLs, so every program carries its
# own runtime. GoogleTest needs std::mutex, which only the posix thread
# model of the compiler has.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
