# The version header (cmake/write_version.cmake) from sources without .git, as a tarball unpacks, and from
# this checkout when it is one:
#   cmake -DSCRIPT=cmake/write_version.cmake -DSOURCE=<source folder> -DWORK=<empty folder> -P this file
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/unpacked")
file(WRITE "${WORK}/unpacked/CMakeLists.txt" "project(armod VERSION 9.8.7)\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${WORK}/unpacked -DVERSION=9.8.7
  -DOUTPUT=${WORK}/unpacked.h -P "${SCRIPT}" RESULT_VARIABLE result ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "without .git the version header is not written: ${error}")
endif()
file(READ "${WORK}/unpacked.h" header)
if(NOT header MATCHES "#define ARMOD_VERSION \"9.8.7\"" OR NOT header MATCHES "#define ARMOD_COMMIT \"\"")
  message(FATAL_ERROR "without .git the header names the version and no commit, not:\n${header}")
endif()

if(EXISTS "${SOURCE}/.git")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${SOURCE} -DVERSION=1.0.0
    -DOUTPUT=${WORK}/checkout.h -P "${SCRIPT}" RESULT_VARIABLE result ERROR_VARIABLE error)
  file(READ "${WORK}/checkout.h" header)
  if(NOT result EQUAL 0 OR NOT header MATCHES "#define ARMOD_COMMIT \"[0-9a-f]+(-dirty)?\"")
    message(FATAL_ERROR "in a checkout the header names the commit, not:\n${header}${error}")
  endif()
endif()
