# Usage: cmake -DPAGE=page.html -DMODULE=kivo-web.js -DTOOLS=tools.cmake -DVERSION=1.0.0 -DOUT=kivosnd.html
#              -P embed.cmake
#
# The page as one file: the module's script, which carries its WebAssembly
# inside it, in place of the page's @module@; and the programs of TOOLS
# (which sets `menu`, their choices, `outputs`, their files, and `reach`,
# the most of kivo.exe that any of them reads) in place of @menu@,
# @outputs@ and @reach@.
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
string(REPLACE "@outputs@" "${outputs}" page "${page}")
string(REPLACE "@reach@" "${reach}" page "${page}")
string(REPLACE "@module@" "${module}" page "${page}")
file(WRITE ${OUT} "${page}")
