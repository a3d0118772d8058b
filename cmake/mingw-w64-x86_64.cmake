# Cross-compiles the 64-bit Windows program with Debian's mingw-w64 (posix
# threads, needed for std::thread in the PNG compressor).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SKINALPHA_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
