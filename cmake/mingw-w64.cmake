# Cross-building for Windows x64 with Debian's mingw-w64 (the -posix thread
# model, for std::thread) and running the results under wine64.
# QZ_WINDOWS_PREFIX (cache or environment): the cross-built dependencies.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QZ_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QZ_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QZ_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${QZ_MINGW_HOST}-windres)

if(NOT QZ_WINDOWS_PREFIX AND DEFINED ENV{QZ_WINDOWS_PREFIX})
  set(QZ_WINDOWS_PREFIX $ENV{QZ_WINDOWS_PREFIX})
endif()
# try_compile projects read this file again without the cache.
set(ENV{QZ_WINDOWS_PREFIX} "${QZ_WINDOWS_PREFIX}")

set(CMAKE_FIND_ROOT_PATH ${QZ_WINDOWS_PREFIX} /usr/${QZ_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${QZ_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Everything static: no compiler runtime or thread library DLL has to ship.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)

# The static forms of the libraries found by CMake's own modules.
set(ZLIB_USE_STATIC_LIBS ON)
set(OPENSSL_USE_STATIC_LIBS ON)
