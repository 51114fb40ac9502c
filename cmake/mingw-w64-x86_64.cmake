# Cross compiling for 64-bit Windows with Debian's MinGW-w64, posix thread model (std::thread and
# std::mutex need it). Used for Qt itself and for the project.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KTV_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KTV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KTV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KTV_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${KTV_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KTV_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and packages come from the MinGW tree (and prefixes the caller adds), programs run on the
# build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${KTV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
