# The contract's maker: what a user can see of each program, written once,
# from the programs' table (tools/tools.tsv) and the model of what they
# print (tools/messages.txt). Every test and check reads the contract,
# whatever its language, and the filled-in documents take their lines and
# statuses from it.
#
# The contract is lines of text, each `PROGRAM KEY TEXT`: the program's
# name, a key, and its text, which runs to the end of the line. Each
# column of the table is a key, with the program's field (name, output,
# offset, length, game, ...); so is each key of the model, with its text
# made for the program. A key of several lines, such as `complete`, has
# each, in order. The programs come in the table's order. A line that
# begins with # is a comment.
#
# In a CMake file, once the table is read as `tool` (kivo_read_table):
#   kivo_contract(MODEL FILE)
# writes the contract into FILE, and sets `contract_keys` to the model's
# keys, in order, and contract_NAME_KEY to the text of each program NAME
# and key KEY of the model (a list, for a key of several lines).
#
# From a script: cmake -P cmake/contract.cmake FILE
# writes the contract of tools/tools.tsv and tools/messages.txt beside
# this folder into FILE.

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/table.cmake)

function(kivo_contract model file)
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${model})
  endif()
  # A CMake list would take a semicolon for the end of a text.
  file(READ ${model} whole)
  if(whole MATCHES "(^|\n)[^#\n][^\n]*;")
    message(FATAL_ERROR "${model} holds a semicolon, which no text of the contract may hold")
  endif()
  file(STRINGS ${model} lines REGEX "^[^#]")
  set(keys "")
  set(text "# Written by cmake/contract.cmake from tools/tools.tsv and tools/messages.txt.\n")
  foreach(tool ${tool_keys})
    foreach(column ${tool_columns})
      string(APPEND text "${tool} ${column} ${tool_${tool}_${column}}\n")
    endforeach()
    set(number 0)
    foreach(line ${lines})
      if(NOT line MATCHES "^([a-z.]+)[ \t]+([^ \t].*)$")
        message(FATAL_ERROR "${model}: '${line}' is not a key and its text")
      endif()
      set(key ${CMAKE_MATCH_1})
      set(said "${CMAKE_MATCH_2}")
      if(key IN_LIST tool_columns)
        message(FATAL_ERROR "${model}: ${key} is a column of the programs' table, which the contract gives as it is")
      endif()
      foreach(column ${tool_columns})
        string(TOUPPER ${column} upper)
        string(TOUPPER "${tool_${tool}_${column}}" field)
        string(REPLACE "@${column}@" "${tool_${tool}_${column}}" said "${said}")
        string(REPLACE "@${upper}@" "${field}" said "${said}")
      endforeach()
      if(said MATCHES "@([A-Za-z_]+)@")
        message(FATAL_ERROR "${model}: ${key} names @${CMAKE_MATCH_1}@, which is no column of the programs' table")
      endif()
      list(APPEND contract_${tool}_${key} "${said}")
      if(NOT key IN_LIST keys)
        list(APPEND keys ${key})
      endif()
      string(APPEND text "${tool} ${key} ${said}\n")
    endforeach()
    foreach(key ${keys})
      set(contract_${tool}_${key} "${contract_${tool}_${key}}" PARENT_SCOPE)
    endforeach()
  endforeach()
  set(contract_keys ${keys} PARENT_SCOPE)
  # What the contract's readers build is made again only if it changed.
  file(WRITE ${file}.new "${text}")
  file(COPY_FILE ${file}.new ${file} ONLY_IF_DIFFERENT)
  file(REMOVE ${file}.new)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT CMAKE_ARGC EQUAL 4)
    message(FATAL_ERROR "usage: cmake -P cmake/contract.cmake FILE")
  endif()
  kivo_read_table(${CMAKE_CURRENT_LIST_DIR}/../tools/tools.tsv tool)
  kivo_contract(${CMAKE_CURRENT_LIST_DIR}/../tools/messages.txt ${CMAKE_ARGV3})
endif()
