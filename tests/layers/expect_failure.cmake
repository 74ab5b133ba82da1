# Runs a layer check on a graph or source tree and table that must fail, and fails unless it does, saying
# each of the EXPECT texts ("|"-separated).
#   cmake -DTABLE=... -DGRAPH=... -DCHECK=cmake/check_layers.cmake -DEXPECT="text|text" -P expect_failure.cmake
#   cmake -DTABLE=... -DSOURCE=... -DCHECK=cmake/check_includes.cmake -DEXPECT="text|text" -P expect_failure.cmake
set(inputs -DTABLE=${TABLE})
if(DEFINED GRAPH)
  list(APPEND inputs -DGRAPH=${GRAPH})
endif()
if(DEFINED SOURCE)
  list(APPEND inputs -DSOURCE=${SOURCE})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} ${inputs} -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result EQUAL 0)
  message(FATAL_ERROR "the layer check passed what it must refuse:\n${out}")
endif()
string(REPLACE "\n" " " flat "${out}")
string(REGEX REPLACE " +" " " flat "${flat}")
string(REPLACE "|" ";" expected "${EXPECT}")
foreach(text IN LISTS expected)
  string(FIND "${flat}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the layer check did not say \"${text}\":\n${out}")
  endif()
endforeach()
message(STATUS "refused as expected")
