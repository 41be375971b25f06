# Usage: cmake -DPAGE=page.html -DMODULE=kivo-web.js -DTOOLS=tools.cmake -DVERSION=1.0.0 -DOUT=kivosnd.html
#              -P embed.cmake
#
# Makes the page one file. The module's script, which carries its
# WebAssembly inside it, goes in place of the page's @module@. TOOLS sets
# `menu`, the programs' choices, `programs`, each program's output, game
# and block end, and `reach`, the farthest of those ends; they go in place
# of @menu@, @programs@ and @reach@.
cmake_minimum_required(VERSION 3.25)
file(READ ${PAGE} page)
file(READ ${MODULE} module)
include(${TOOLS})
string(FIND "${module}" "</script" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "${MODULE} holds </script, which would end the page's script early")
endif()
string(REPLACE "@version@" "${VERSION}" page "${page}")
string(REPLACE "@menu@" "${menu}" page "${page}")
string(REPLACE "@programs@" "${programs}" page "${page}")
string(REPLACE "@reach@" "${reach}" page "${page}")
string(REPLACE "@module@" "${module}" page "${page}")
file(WRITE ${OUT} "${page}")
