# armod_module(<folder> SOURCES ... DEPS ...): one library target per folder, armod_<name> / armod::<name>.
function(armod_module folder)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  string(REPLACE "/" "_" name "${folder}")
  add_library(armod_${name} ${M_SOURCES})
  add_library(armod::${name} ALIAS armod_${name})
  target_include_directories(armod_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(armod_${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
endfunction()

# armod_test(<folder> <name> SOURCES ... DEPS ...): a GoogleTest program labelled with its module folder.
function(armod_test folder name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} PROPERTIES LABELS "${folder}" DISCOVERY_TIMEOUT 60)
endfunction()
