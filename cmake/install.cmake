# Installation and packages: the programs, the library with its headers
# and a CMake package config (find_package(fieldkit), target
# fieldkit::fieldkit), the manual pages and the licence. CPack builds a .deb
# and a .tar.gz, or a .zip for Windows.

# Debian keeps libraries in the multiarch directory, lib/<triplet>, whatever
# the prefix (GNUInstallDirs does so only for the prefix /usr).
if(NOT DEFINED CMAKE_INSTALL_LIBDIR AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_LIBRARY_ARCHITECTURE
   AND EXISTS /etc/debian_version)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (lib)")
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

get_property(fieldkit_programs GLOBAL PROPERTY FIELDKIT_PROGRAMS)
install(TARGETS ${fieldkit_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(fieldkit_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/fieldkit)
install(TARGETS fieldkit EXPORT fieldkitTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY fieldkit/include/fieldkit DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT fieldkitTargets NAMESPACE fieldkit:: DESTINATION ${fieldkit_config_dir})
configure_package_config_file(cmake/fieldkitConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/fieldkitConfig.cmake
  INSTALL_DESTINATION ${fieldkit_config_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/fieldkitConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/fieldkitConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/fieldkitConfigVersion.cmake
  DESTINATION ${fieldkit_config_dir})

# fieldkit_gzip(<source> <name>) compresses a file into build/gzip/<name> at
# build time, as Debian wants manual pages and changelogs (-n leaves name and
# time out, so packages are reproducible), and sets <name>_gz to its path.
set(fieldkit_gzip_dir ${CMAKE_BINARY_DIR}/gzip)
function(fieldkit_gzip source name)
  find_program(GZIP_EXECUTABLE gzip REQUIRED)
  set(output ${fieldkit_gzip_dir}/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${fieldkit_gzip_dir}
    COMMAND ${GZIP_EXECUTABLE} -9n < ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${name}")
  set_property(GLOBAL APPEND PROPERTY fieldkit_gzip_outputs ${output})
  set(${name}_gz ${output} PARENT_SCOPE)
endfunction()

# The manual pages, copied to build/man; on Unix they are installed
# compressed. Their title lines name the version themselves, so that the
# pages read from the repository show it too (the test man_pages_version
# checks that it is this build's).
set(fieldkit_man_pages fieldkit.7)
foreach(program IN LISTS fieldkit_programs)
  list(APPEND fieldkit_man_pages ${program}.1)
endforeach()
foreach(page IN LISTS fieldkit_man_pages)
  configure_file(docs/${page} ${CMAKE_BINARY_DIR}/man/${page} COPYONLY)
  string(REGEX REPLACE ".*\\." "man" section_dir ${page})
  if(WIN32)
    install(FILES ${CMAKE_BINARY_DIR}/man/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/${section_dir})
  else()
    fieldkit_gzip(${CMAKE_BINARY_DIR}/man/${page} ${page})
    install(FILES ${${page}_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/${section_dir})
  endif()
endforeach()

# The licence: share/doc/fieldkit/LICENSE, except in the .deb, which carries
# what Debian wants in /usr/share/doc/fieldkit instead: the machine-readable
# copyright file (with the same licence text), the upstream changelog as
# changelog.gz and the package's own changelog.Debian.gz
# (cmake/cpack_options.cmake.in chooses).
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT licence)
# A libspng compiled into the programs brings the copyright file of its
# source package (Debian's machine-readable one), as its licence asks.
get_property(spng_copyright GLOBAL PROPERTY FIELDKIT_SPNG_COPYRIGHT)
if(spng_copyright)
  install(FILES ${spng_copyright} DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME libspng-copyright COMPONENT licence)
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
if(NOT WIN32)
  configure_file(cmake/debian/changelog.Debian.in ${CMAKE_BINARY_DIR}/debian/changelog.Debian @ONLY)
  fieldkit_gzip(${CMAKE_BINARY_DIR}/debian/changelog.Debian changelog.Debian)
  fieldkit_gzip(${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md changelog)
  install(FILES cmake/debian/copyright ${changelog.Debian_gz} ${changelog_gz}
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
  get_property(fieldkit_gzip_outputs GLOBAL PROPERTY fieldkit_gzip_outputs)
  add_custom_target(compressed_docs ALL DEPENDS ${fieldkit_gzip_outputs})
endif()

set(CPACK_PACKAGE_NAME fieldkit)
set(CPACK_PACKAGE_VENDOR "fieldkit developers")
set(CPACK_PACKAGE_CONTACT "fieldkit developers <fieldkit@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert terrain grids between raw files and HFD/TFD field files")
set(CPACK_PACKAGE_DESCRIPTION
  "Command-line programs that move terrain grids between headerless raw
files and field files: HFD height fields and TFD tile fields, each a 16-byte
header and a body. HgtMake, Raw2Hgt and Hgt2Raw build, pack and unpack height
fields, scaling every sample by a factor; Raw2Tile, Tile2Raw and TileMake
pack, unpack and build tile fields through control tables; gridPeek prints
the header and first bytes of any field file; gridShow draws a field file as
a PNG or describes it as a GDAL virtual raster, and Png2Raw turns a grayscale
or palette PNG into a raw grid. Every conversion is exact to the byte. The
package also holds the static library fieldkit, its headers and its CMake
package.")
set(CPACK_RESOURCE_FILE_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
# Chooses the components of each package (cmake/cpack_options.cmake.in).
configure_file(cmake/cpack_options.cmake.in ${CMAKE_BINARY_DIR}/cpack_options.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack_options.cmake)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Depends on the C and C++ runtime versions the programs were linked against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
