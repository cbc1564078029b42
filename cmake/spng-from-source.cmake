# Compiles libspng from its source, Debian's source package as
# cmake/fetch-spng-source.sh unpacks it, into the static library
# picturetools_spng, configured as Debian builds it (no architecture-specific
# code paths) and linked with a static zlib, so that the programs need no
# DLL beside them. Sets spng_target to it, or leaves it empty and says why.
set(spng_target "")
set(spng_source ${FIELDKIT_SPNG_SOURCE_DIR}/spng/spng.c)
if(NOT EXISTS ${spng_source})
  message(STATUS "No libspng source in ${FIELDKIT_SPNG_SOURCE_DIR} (bash cmake/fetch-spng-source.sh "
    "fetches it): gridShow and Png2Raw are not built")
  return()
endif()

set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB QUIET)
if(NOT ZLIB_FOUND)
  message(STATUS "No static zlib for libspng (Debian: libz-mingw-w64-dev for the Windows build, "
    "zlib1g-dev otherwise): gridShow and Png2Raw are not built")
  return()
endif()

enable_language(C)
add_library(picturetools_spng STATIC ${spng_source})
target_compile_definitions(picturetools_spng PUBLIC SPNG_STATIC PRIVATE SPNG_DISABLE_OPT=1)
target_include_directories(picturetools_spng SYSTEM PUBLIC ${FIELDKIT_SPNG_SOURCE_DIR}/spng)
target_link_libraries(picturetools_spng PUBLIC ZLIB::ZLIB)
set(spng_target picturetools_spng)
message(STATUS "libspng: compiled from ${FIELDKIT_SPNG_SOURCE_DIR}, zlib ${ZLIB_LIBRARIES}")

# Its licence asks for its copyright notice beside the programs
# (cmake/install.cmake installs it): Debian's copyright file, which also
# covers the parts of spng.c under libpng's licence, or upstream's LICENSE.
set(spng_copyright ${FIELDKIT_SPNG_SOURCE_DIR}/debian/copyright)
if(NOT EXISTS ${spng_copyright})
  set(spng_copyright ${FIELDKIT_SPNG_SOURCE_DIR}/LICENSE)
endif()
set_property(GLOBAL PROPERTY FIELDKIT_SPNG_COPYRIGHT ${spng_copyright})
