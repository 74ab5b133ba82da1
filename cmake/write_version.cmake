# Writes the header that tells the tools which version they are:
#
#   cmake -DSOURCE_DIR=<source folder> -DVERSION=1.2.3 -DOUTPUT=<header> -P cmake/write_version.cmake
#
# In a git checkout (SOURCE_DIR/.git, a folder or a worktree's file) the header names the commit too, with
# "-dirty" when tracked files differ from it; from sources without .git (a tarball) it names the version
# only. The header is rewritten only when it changes, so a build that runs this every time recompiles
# nothing until the commit moves.
cmake_minimum_required(VERSION 3.25)

if(NOT VERSION OR NOT OUTPUT)
  message(FATAL_ERROR "write_version: give -DVERSION and -DOUTPUT")
endif()
set(commit "")
find_program(ARMOD_GIT git)
if(ARMOD_GIT AND SOURCE_DIR AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${ARMOD_GIT}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
    RESULT_VARIABLE result OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT result EQUAL 0)
    set(commit "")
  else()
    execute_process(COMMAND "${ARMOD_GIT}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
      RESULT_VARIABLE result OUTPUT_VARIABLE changes ERROR_QUIET)
    if(result EQUAL 0 AND NOT changes STREQUAL "")
      string(APPEND commit "-dirty")
    endif()
  endif()
endif()
set(text "// Written by cmake/write_version.cmake at build time.\n#pragma once\n")
string(APPEND text "#define ARMOD_VERSION \"${VERSION}\"\n#define ARMOD_COMMIT \"${commit}\"\n")
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
