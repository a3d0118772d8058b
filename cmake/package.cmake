# `cpack` in a Windows build folder makes skinalpha-<version>-win64.zip (or
# -win32.zip) with the program, the restore script, the users' instructions
# in Chinese, taken from README.md, and the licences of the libraries linked
# into the program; it prints the SHA-256 of the program and the zip.
find_package(Python3 COMPONENTS Interpreter REQUIRED)

# Written when packing rather than when configuring, so the zip always holds
# the README as it is now; windows_text.py makes them plain text for Notepad.
function(install_windows_text mode source name)
  set(text ${CMAKE_BINARY_DIR}/${name})
  install(CODE "execute_process(COMMAND \"${Python3_EXECUTABLE}\"
    \"${CMAKE_SOURCE_DIR}/cmake/windows_text.py\" ${mode} \"${source}\" \"${text}\"
    COMMAND_ERROR_IS_FATAL ANY)")
  install(FILES ${text} DESTINATION .)
endfunction()

install_windows_text(users ${CMAKE_SOURCE_DIR}/README.md 使用说明.txt)

# A double-click restores the skin for users who never open a console. The
# folder is quoted, as a Downloads path may hold blanks, "&" or "%". Without
# skinalpha.exe beside it, it says in Chinese to unpack the zip and waits for
# a key; written in code page 936 with CR LF ends (windows_text.py cmd).
set(restore_script "${CMAKE_BINARY_DIR}/恢复原图.cmd")
execute_process(COMMAND "${Python3_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/cmake/windows_text.py" cmd
  "${CMAKE_SOURCE_DIR}/cmake/restore.cmd" "${restore_script}" COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/cmake/restore.cmd" "${CMAKE_SOURCE_DIR}/cmake/windows_text.py")
install(FILES ${restore_script} DESTINATION .)

# The libraries linked into skinalpha.exe, one a line: the name shown, then
# the Debian package whose copyright file (/usr/share/doc/<package>/copyright)
# carries its licence. Those built from source at setup are of the version
# of the host's -dev package, whose file is named here.
set(linked_libraries
  "libdeflate=libdeflate-dev"
  "libpng=libpng-dev"
  "libjpeg-turbo=libjpeg62-turbo-dev"
  "zlib=libz-mingw-w64-dev"
  "stb_image and stb_image_write=libstb-dev"
  "mingw-w64 runtime and winpthreads=mingw-w64-common"
  "GCC runtime (libgcc, libstdc++)=gcc-mingw-w64-base"
)
set(licences ${CMAKE_BINARY_DIR}/THIRD-PARTY-LICENSES.txt)
set(quoted "")
foreach(library ${linked_libraries})
  string(APPEND quoted " \"${library}\"")
endforeach()
install(CODE "execute_process(COMMAND \"${Python3_EXECUTABLE}\"
  \"${CMAKE_SOURCE_DIR}/cmake/windows_text.py\" licences \"${licences}\"${quoted}
  COMMAND_ERROR_IS_FATAL ANY)")
install(FILES ${licences} DESTINATION .)

foreach(licence LICENSE LICENSE.txt LICENSE.md COPYING)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${licence})
    install_windows_text(plain ${CMAKE_SOURCE_DIR}/${licence} LICENSE.txt)
    break()
  endif()
endforeach()

# Packing installs the built exe and text made then: it need not build
# every target first (the tests' programs, where they are not wanted).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME skinalpha)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(CPACK_SYSTEM_NAME win32)
else()
  set(CPACK_SYSTEM_NAME win64)
endif()
# Anyone can rebuild the program from the same commit and compare.
set(CPACK_SKINALPHA_EXE ${CMAKE_BINARY_DIR}/skinalpha.exe)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/package_hashes.cmake)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
