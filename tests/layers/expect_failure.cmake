# Runs the layer check on a graph and table that must fail, and fails unless it does, saying each of the
# EXPECT texts ("|"-separated).
#   cmake -DTABLE=... -DGRAPH=... -DCHECK=cmake/check_layers.cmake -DEXPECT="text|text" -P expect_failure.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -DTABLE=${TABLE} -DGRAPH=${GRAPH} -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result EQUAL 0)
  message(FATAL_ERROR "the layer check passed a graph it must refuse:\n${out}")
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
