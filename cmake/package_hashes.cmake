# Run by cpack once the zip is made: prints the SHA-256 of the program and
# of each package, the figures a user compares with a rebuild of their own.
foreach(file ${CPACK_SKINALPHA_EXE} ${CPACK_PACKAGE_FILES})
  file(SHA256 ${file} hash)
  get_filename_component(name ${file} NAME)
  message(STATUS "SHA-256 ${hash}  ${name}")
endforeach()
