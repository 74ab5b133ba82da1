# Checks every C++ source of the tree's folders against the folder table of docs/LAYERS.md: a file's folder
# gives its row, and each of its includes ("folder/file.h") may name a file of its own folder, of a folder
# of a lower layer, or of a folder its row's "May also use" names. Fails on an include the table does not
# allow, naming the file, the line and the edge, and on a source in a folder without a row.
#
#   cmake -DTABLE=docs/LAYERS.md -DSOURCE=<source folder> -P cmake/check_includes.cmake
#
# Includes are read as written, from the source folder (every target adds it to the include path); an
# include of a file beside the includer, or of an outside library, names no folder of the table and is
# left alone. Tests, benchmarks, examples and the build's own helpers (tests/ bench/ examples/ cmake/) may
# include anything and are not checked.
cmake_minimum_required(VERSION 3.25)

if(NOT TABLE OR NOT EXISTS "${TABLE}")
  message(FATAL_ERROR "include check: no layer table (-DTABLE=docs/LAYERS.md)")
endif()
if(NOT SOURCE OR NOT IS_DIRECTORY "${SOURCE}")
  message(FATAL_ERROR "include check: no source folder (-DSOURCE=<folder>)")
endif()

# The folder table: | `folder/` | layer | `other/` ... | outside libraries |
file(READ "${TABLE}" table)
string(REPLACE ";" "," table "${table}")
string(REGEX MATCHALL "\n\\| *`[^`\n]+/` *\\| *[0-9]+ *\\|[^\n]*" rows "${table}")
set(folders)
foreach(row IN LISTS rows)
  string(REGEX MATCH "^\n\\| *`([^`]+)/` *\\| *([0-9]+) *\\|([^|\n]*)" _ "${row}")
  set(folder "${CMAKE_MATCH_1}")
  set("layer_${folder}" "${CMAKE_MATCH_2}")
  string(REGEX MATCHALL "`[^`]+/`" also "${CMAKE_MATCH_3}")
  string(REGEX REPLACE "`([^`]+)/`" "\\1" also "${also}")
  set("also_${folder}" "${also}")
  list(APPEND folders "${folder}")
endforeach()
if(NOT folders)
  message(FATAL_ERROR "include check: ${TABLE} has no rows of the form | `folder/` | layer | may also use | ... |")
endif()

# The row of a path below the source folder: its longest folder of the table, or none.
function(folder_of path out)
  set(found "")
  foreach(folder IN LISTS folders)
    string(LENGTH "${folder}" length)
    string(LENGTH "${found}" foundLength)
    if(length GREATER foundLength)
      string(FIND "${path}" "${folder}/" at)
      if(at EQUAL 0)
        set(found "${folder}")
      endif()
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The line of `text` in `file` that holds the include, counted from 1.
function(line_of file text out)
  file(READ "${file}" content)
  string(FIND "${content}" "${text}" at)
  string(SUBSTRING "${content}" 0 ${at} before)
  string(REGEX REPLACE "[^\n]" "" newlines "${before}")
  string(LENGTH "${newlines}" count)
  math(EXPR line "${count} + 1")
  set(${out} ${line} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${SOURCE}" "${SOURCE}/*.cpp" "${SOURCE}/*.h")
set(problems)
set(checked 0)
foreach(source IN LISTS sources)
  if(source MATCHES "^(tests|bench|examples|cmake|build)/" OR source MATCHES "^\\.")
    continue()
  endif()
  folder_of("${source}" from)
  if(from STREQUAL "")
    list(APPEND problems "${source}: its folder has no row in ${TABLE}")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  file(STRINGS "${SOURCE}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(include IN LISTS includes)
    string(REGEX MATCH "\"([^\"]+)\"" _ "${include}")
    set(path "${CMAKE_MATCH_1}")
    folder_of("${path}" to)
    if(to STREQUAL "" OR to STREQUAL from OR to IN_LIST "also_${from}")
      continue()
    endif()
    if(NOT layer_${from} GREATER layer_${to})
      line_of("${SOURCE}/${source}" "${include}" line)
      list(APPEND problems
           "${source}:${line}: includes \"${path}\": ${from}/ -> ${to}/ is not allowed: layer ${layer_${from}} may use lower layers and its own row's \"May also use\" only, and ${to}/ is layer ${layer_${to}}")
    endif()
  endforeach()
endforeach()

if(problems)
  list(LENGTH problems problemCount)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "include check: ${problemCount} problems in ${checked} sources:\n  ${text}")
endif()
message(STATUS "include check: ${checked} sources, every include allowed by ${TABLE}")
