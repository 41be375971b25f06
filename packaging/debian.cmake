# The build of the .debs, which the Debian presets load right after
# project(). The programs are linked dynamically, as Debian's policy asks,
# with the flags of dpkg-buildflags, and installed with the files that a
# Debian package carries (see CMakeLists.txt beside this file).
set(KIVO_DEBIAN ON)
set(KIVO_STATIC OFF)

# dpkg-buildflags runs in the source folder, so that its -ffile-prefix-map
# takes that folder's path out of what the compiler writes, and another
# folder builds the same bytes. A cross build asks for the flags of the
# processor that it builds for.
set(host_arch "")
if(KIVO_DEBIAN_ARCH)
  set(host_arch DEB_HOST_ARCH=${KIVO_DEBIAN_ARCH})
endif()
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${host_arch} dpkg-buildflags --get ${kind}
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE dpkg_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endforeach()
string(APPEND CMAKE_CXX_FLAGS " ${dpkg_CPPFLAGS} ${dpkg_CXXFLAGS}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${dpkg_LDFLAGS}")
