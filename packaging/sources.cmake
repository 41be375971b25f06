# Usage: cmake -DSOURCE=DIR -DFILES=LIST -DRUNNABLE=LIST -DSTAGE=DIR -DOUT=SOURCES.ZIP -DEPOCH=SECONDS
#              -P sources.cmake
#
# Packs the files that LIST names, one a line, relative to SOURCE, into
# the zip OUT, with the time EPOCH. Each gets the mode that git gives it,
# whatever the umask of the checkout made of it: 0755 if the file RUNNABLE
# names it, and 0644 if not. If RUNNABLE is -, as outside a checkout, each
# keeps the mode that it has. The files are staged in STAGE, which the zip
# is made in.
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${FILES} files)
set(runnable "")
if(NOT RUNNABLE STREQUAL "-")
  file(STRINGS ${RUNNABLE} runnable)
endif()
file(REMOVE_RECURSE ${STAGE})
set(read OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(run ${read} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
foreach(file ${files})
  get_filename_component(folder ${file} DIRECTORY)
  if(RUNNABLE STREQUAL "-")
    file(COPY ${SOURCE}/${file} DESTINATION ${STAGE}/${folder} USE_SOURCE_PERMISSIONS)
  elseif(file IN_LIST runnable)
    file(COPY ${SOURCE}/${file} DESTINATION ${STAGE}/${folder} FILE_PERMISSIONS ${run})
  else()
    file(COPY ${SOURCE}/${file} DESTINATION ${STAGE}/${folder} FILE_PERMISSIONS ${read})
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${EPOCH} TZ=UTC
                        ${CMAKE_COMMAND} -E tar cf ${OUT} --format=zip -- ${files}
                WORKING_DIRECTORY ${STAGE} COMMAND_ERROR_IS_FATAL ANY)
