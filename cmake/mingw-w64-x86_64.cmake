# Cross-compiles for 64-bit Windows with the MinGW-w64 toolchain
# (Debian: g++-mingw-w64-x86-64). The programs are linked statically (see the
# top-level CMakeLists.txt), so the .exe files run on Windows and under wine
# without any DLL beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
# The compilers of the POSIX thread model: the C++ library's threads, which
# write a large output beside the conversion, need it (the package
# g++-mingw-w64-x86-64 brings both models).
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)

# Headers and libraries come from the MinGW sysroot only; programs such as
# the compiler itself from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
