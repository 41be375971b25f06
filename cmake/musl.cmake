# Links the static programs against musl: Debian's musl-dev for the
# processor that the compiler builds for. musl is a C library made for
# small static programs; its start-up and stdio cost a tenth of glibc's.
# This gives the target `musl`, which the programs and their routine link.
# Nothing else links it, so no object built here ever meets glibc's.
#
# The sources include the C++ forms of the C headers (<cstdio> and the
# rest), as on every other system. Those come from the compiler's own
# libstdc++, and are plain using-declarations over the C headers, which
# here are musl's alone. -nostdinc takes glibc's headers out of the search.
# Then the C++ headers, musl's, and the compiler's own (stddef.h and the
# like) go back, in that order. libstdc++'s configuration asks only which
# glibc it is built on, through __GLIBC_PREREQ, which is defined here to
# say none. No libstdc++ is linked: the programs need nothing of it.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-multiarch
                OUTPUT_VARIABLE multiarch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "-gnu" "-musl" musl ${multiarch})
set(KIVO_MUSL_SPECS /usr/lib/${musl}/musl-gcc.specs CACHE FILEPATH "The musl-gcc specs file of musl-dev")
if(NOT EXISTS ${KIVO_MUSL_SPECS} OR NOT EXISTS /usr/include/${musl}/stdio.h)
  message(FATAL_ERROR "KIVO_MUSL needs musl's headers and libraries for ${multiarch}, which Debian's "
                      "musl-dev of that processor installs (musl-dev:arm64, say, after "
                      "dpkg --add-architecture arm64)")
endif()
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
                OUTPUT_VARIABLE compiler_include OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

set(search -nostdinc)
foreach(dir ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
  if(dir MATCHES "/c\\+\\+/")
    list(APPEND search -isystem${dir})
  endif()
endforeach()
list(APPEND search -isystem/usr/include/${musl} -isystem${compiler_include})

add_library(musl INTERFACE)
target_compile_options(musl INTERFACE ${search} "-D__GLIBC_PREREQ(major,minor)=0")
# A static program relocates nothing once it runs, so RELRO would guard
# only the few start-up tables that the linker wrote. Where the kernel's
# pages may be 64 KiB, as on arm64, it would pad the file up to the next
# 64 KiB, so it is off (-z norelro). x86 links keep a program's headers and
# constants off its code's pages by default. Here they share a segment
# with the code (-z noseparate-code), so the kernel maps in two segments
# rather than four, which saves some 5 to 10 percent of a run's time. The
# programs are stripped as they are linked, so that the build's programs
# are the packages' programs.
target_link_options(musl INTERFACE -specs=${KIVO_MUSL_SPECS} -Wl,-z,norelro -Wl,-z,noseparate-code -s)
