# Usage: cmake -DPAGE=page.html -DMODULE=kivo-web.js -DOUT=kivosnd.html -P embed.cmake
#
# Makes the page one file: the module's script, which carries its
# WebAssembly inside it, goes in place of @module@ of the page that the
# build filled in (web/page.cmake).
cmake_minimum_required(VERSION 3.25)
file(READ ${PAGE} page)
file(READ ${MODULE} module)
string(FIND "${module}" "</script" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "${MODULE} holds </script, which would end the page's script early")
endif()
string(REPLACE "@module@" "${module}" page "${page}")
file(WRITE ${OUT} "${page}")
