# The web page's toolchain: emscripten's own toolchain file, which lies in
# the folder of the em++ that PATH finds, under cmake/Modules/Platform.
# That is Debian's emscripten or any other, such as the emsdk's.
find_program(KIVO_EMXX em++ REQUIRED DOC "em++ of emscripten, Debian's package of that name")
file(REAL_PATH ${KIVO_EMXX} emxx)
get_filename_component(emscripten ${emxx} DIRECTORY)
if(NOT EXISTS ${emscripten}/cmake/Modules/Platform/Emscripten.cmake)
  message(FATAL_ERROR "${KIVO_EMXX} leads to ${emxx}, beside which there is no cmake/Modules/Platform/Emscripten.cmake")
endif()
include(${emscripten}/cmake/Modules/Platform/Emscripten.cmake)
