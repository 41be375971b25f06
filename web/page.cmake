# What the web page (web/page.html) is filled with, from the programs'
# table: its opening words, which name each program and its output, its
# menu, which names each program's game and output, each program's facts
# for its script, and the farthest end of any block. Every build fills it
# in, as page.html in its top folder, so that the docs check of any build
# reads it. The web build then puts the module in place of @module@
# (embed.cmake).

# VARIABLE WORD ITEM...: sets VARIABLE to the ITEMs, each in <code>, as
# English lists them: "A WORD B", or "A, B WORD C".
function(kivo_html_list variable word)
  set(items "")
  foreach(item ${ARGN})
    list(APPEND items "<code>${item}</code>")
  endforeach()
  list(POP_BACK items last)
  list(JOIN items ", " words)
  if(words)
    set(words "${words} ${word} ")
  endif()
  set(${variable} "${words}${last}" PARENT_SCOPE)
endfunction()

set(page_menu "")
set(page_programs "")
set(outputs "")
# The farthest end of any program's block in kivo.exe.
set(page_reach 0)
foreach(tool ${tools})
  math(EXPR end "${${tool}_offset} + ${${tool}_length}")
  if(end GREATER page_reach)
    set(page_reach ${end})
  endif()
  # Short enough for a phone's narrowest screen: the game, and the file.
  string(SUBSTRING ${${tool}_game} 0 1 initial)
  string(SUBSTRING ${${tool}_game} 1 -1 rest)
  string(TOUPPER ${initial} initial)
  string(APPEND page_menu "    <option value=\"${tool}\">${initial}${rest} game: ${${tool}_output}</option>\n")
  list(APPEND page_programs "${tool}: { output: \"${${tool}_output}\", game: \"${${tool}_game}\", end: ${end} }")
  list(APPEND outputs ${${tool}_output})
endforeach()
list(JOIN page_programs ",\n  " page_programs)
kivo_html_list(page_outputs or ${outputs})
kivo_html_list(page_names and ${tools})
# The module goes in when the web build has made it.
set(module @module@)
kivo_configure(${PROJECT_SOURCE_DIR}/web/page.html ${PROJECT_BINARY_DIR}/page.html)
