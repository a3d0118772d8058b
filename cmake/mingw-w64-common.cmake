# What both mingw-w64 toolchains share; SKINALPHA_MINGW_TRIPLE is set first.
# Libraries Debian ships no mingw build of are compiled from Debian's source
# by scripts/setup into build/mingw/<triple>/{include,lib}.
set(CMAKE_C_COMPILER ${SKINALPHA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SKINALPHA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SKINALPHA_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${SKINALPHA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
