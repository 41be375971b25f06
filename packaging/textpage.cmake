# Usage: cmake -DGROFF=groff -DPAGE=kivosnd.1 -DTEXT=README.TXT -P textpage.cmake
#
# Makes the manual page a plain text page for DOS and Windows, which TYPE,
# EDIT and Notepad show as it is written: ASCII alone, no overstrikes,
# lines of at most 79 columns, CR LF line ends, and one page with no breaks.
# Its lines are set ragged, which reads better in a fixed font than lines
# spaced out to the margin: groff 1.23's man macros take that from the AD
# string, and older ones from an .ad request before the page.
file(WRITE ${TEXT}.roff ".ad l\n")
execute_process(COMMAND ${GROFF} -man -Tascii -rLL=79n -rcR=1 -rHY=0 -dAD=l -P-cbou ${TEXT}.roff ${PAGE}
                OUTPUT_VARIABLE text ERROR_VARIABLE warnings COMMAND_ERROR_IS_FATAL ANY)
if(warnings)
  message(FATAL_ERROR "groff warns on ${PAGE}:\n${warnings}")
endif()
# The page's blank lines at its start and end are no part of its text.
string(REGEX REPLACE "^\n+" "" text "${text}")
string(REGEX REPLACE "\n\n+$" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
