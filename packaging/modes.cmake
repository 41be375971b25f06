# Run by cpack once it has installed a package's files into its staging
# folder, before it packs them (CPACK_PRE_BUILD_SCRIPTS). It gives every
# folder there the mode 0755, which cpack leaves to the umask, so that a
# commit packs to the same bytes under any umask.
file(GLOB_RECURSE folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(folder ${folders})
  if(IS_DIRECTORY ${folder})
    file(CHMOD ${folder} PERMISSIONS
         OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
