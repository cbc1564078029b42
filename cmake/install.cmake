# Installation and packages: the programs, the library with its headers
# and a CMake package config (find_package(fieldkit), target
# fieldkit::fieldkit), and the manual pages. CPack builds a .deb and a
# .tar.gz, or a .zip for Windows.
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

list(TRANSFORM fieldkit_programs PREPEND docs/ OUTPUT_VARIABLE fieldkit_man1)
list(TRANSFORM fieldkit_man1 APPEND .1)
install(FILES ${fieldkit_man1} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES docs/fieldkit.7 DESTINATION ${CMAKE_INSTALL_MANDIR}/man7)

set(CPACK_PACKAGE_NAME fieldkit)
set(CPACK_PACKAGE_VENDOR "fieldkit developers")
set(CPACK_PACKAGE_CONTACT "fieldkit developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Command-line programs that convert terrain grids between raw files and HFD/TFD field files")
set(CPACK_RESOURCE_FILE_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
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
