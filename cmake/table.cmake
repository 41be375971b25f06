# The one reader of the project's tables: tools/tools.tsv, the programs;
# cmake/targets.tsv, the Linux processors; cmake/windows.tsv, the Windows
# builds; cmake/debian.tsv, Debian's builds for other architectures; and
# tests/faults/faults.tsv, the faults that prove the checks. A table is lines of fields parted by spaces or tabs.
# Lines that begin with # are comments. The first other line names the
# columns, and each line after it is a row, whose first field is its key.
# Every use of a table names its columns, so a column added to a table
# changes nothing for those that do not use it.
#
# In a CMake file: include(cmake/table.cmake), then
#   kivo_read_table(FILE PREFIX)
# sets PREFIX_keys to the rows' keys, in order, and PREFIX_KEY_COLUMN to
# each row's field of each column.
#
# From a script: cmake -P cmake/table.cmake FILE COLUMN...
# prints each row's fields of those columns, in that order, parted by tabs,
# one row a line.

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

function(kivo_read_table file prefix)
  # A build configures itself again when a table that it read changes.
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  endif()
  file(STRINGS ${file} lines REGEX "^[^#]*[^ \t#]")
  list(POP_FRONT lines header)
  string(REGEX REPLACE "[ \t]+" ";" columns "${header}")
  list(LENGTH columns width)
  set(keys "")
  foreach(line ${lines})
    string(STRIP "${line}" line)
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(LENGTH fields count)
    if(NOT count EQUAL width)
      message(FATAL_ERROR "${file}: '${line}' has ${count} fields, not one for each of its ${width} columns")
    endif()
    list(GET fields 0 key)
    if(key IN_LIST keys)
      message(FATAL_ERROR "${file}: two rows have the key '${key}'")
    endif()
    list(APPEND keys ${key})
    foreach(column ${columns})
      list(POP_FRONT fields field)
      set(${prefix}_${key}_${column} ${field} PARENT_SCOPE)
    endforeach()
  endforeach()
  set(${prefix}_keys ${keys} PARENT_SCOPE)
  set(${prefix}_columns ${columns} PARENT_SCOPE)
endfunction()

# FILE PREFIX VARIABLE: reads FILE as PREFIX, as kivo_read_table does, for
# a toolchain whose build is the row that VARIABLE names, and fails unless
# it names one. CMake's checks of the compiler read the toolchain too, in
# builds of their own, which get VARIABLE from this build.
macro(kivo_toolchain_row file prefix variable)
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ${variable})
  kivo_read_table(${file} ${prefix})
  if(NOT ${variable} IN_LIST ${prefix}_keys)
    message(FATAL_ERROR "${variable} is '${${variable}}', which names no row of ${file}")
  endif()
endmacro()

# ROW: sets `runner` to the command that runs programs of the processor of
# cmake/targets.tsv's row ROW here, with its C library, or to nothing if
# the row names no emulator. The table must have been read as `target`.
function(kivo_target_runner row)
  set(emulator ${target_${row}_emulator})
  set(command "")
  if(NOT emulator STREQUAL "-")
    set(command ${emulator})
    if(NOT target_${row}_cpu STREQUAL "-")
      list(APPEND command -cpu ${target_${row}_cpu})
    endif()
    list(APPEND command -L /usr/${target_${row}_triplet})
  endif()
  set(runner ${command} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(CMAKE_ARGC LESS 5)
    message(FATAL_ERROR "usage: cmake -P cmake/table.cmake FILE COLUMN...")
  endif()
  kivo_read_table(${CMAKE_ARGV3} row)
  set(wanted "")
  foreach(index RANGE 4 ${CMAKE_ARGC})
    if(index LESS CMAKE_ARGC)
      if(NOT CMAKE_ARGV${index} IN_LIST row_columns)
        message(FATAL_ERROR "${CMAKE_ARGV3} has no column '${CMAKE_ARGV${index}}'")
      endif()
      list(APPEND wanted ${CMAKE_ARGV${index}})
    endif()
  endforeach()
  set(text "")
  foreach(key ${row_keys})
    set(fields "")
    foreach(column ${wanted})
      list(APPEND fields ${row_${key}_${column}})
    endforeach()
    string(REPLACE ";" "\t" fields "${fields}")
    string(APPEND text "${fields}\n")
  endforeach()
  # message() writes to standard error, and echo ends the text with a line end.
  string(REGEX REPLACE "\n$" "" text "${text}")
  if(NOT text STREQUAL "")
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${text}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endif()
