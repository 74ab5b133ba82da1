# armod_module(<folder> SOURCES ... DEPS ...): one library target per folder, armod_<name> / armod::<name>.
function(armod_module folder)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  string(REPLACE "/" "_" name "${folder}")
  add_library(armod_${name} ${M_SOURCES})
  add_library(armod::${name} ALIAS armod_${name})
  target_include_directories(armod_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(armod_${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
endfunction()

# armod_sanitized_program(<program>): what a program needs in a sanitizer build so that the sanitizer reports
# our faults, not those of the libraries we drive. It never unmaps a library it opened at run time
# (keep_libraries_loaded.cpp), so the leak checker sees through the GL drivers and ThreadSanitizer keeps
# leaving them out; with ThreadSanitizer it leaves out what happens inside libraries built without it
# (tsan_suppressions.cpp).
function(armod_sanitized_program program)
  if(ARMOD_SANITIZE OR ARMOD_THREAD_SANITIZER)
    target_sources(${program} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/keep_libraries_loaded.cpp)
    # The libraries that call dlclose are found at run time, so the program's own one must be exported.
    target_link_options(${program} PRIVATE -Wl,--export-dynamic-symbol=dlclose)
  endif()
  if(ARMOD_THREAD_SANITIZER)
    target_sources(${program} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/tsan_suppressions.cpp)
  endif()
endfunction()

# armod_test(<folder> <name> [JVM] SOURCES ... DEPS ...): a GoogleTest program labelled with its module
# folder. JVM marks a program that starts a Java VM: labelled "jvm" too, and disabled in a ThreadSanitizer
# build, where the VM's own threads race, so a plain ctest there passes.
function(armod_test folder name)
  cmake_parse_arguments(T "JVM" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  armod_sanitized_program(${name})
  set(properties LABELS "${folder}")
  if(T_JVM AND ARMOD_THREAD_SANITIZER)
    list(APPEND properties DISABLED TRUE)
  endif()
  # A test that hangs fails after a minute instead of holding up the whole run. Sanitized programs run
  # several times slower, and the longest tests (a camera video searched frame by frame) need more than a
  # minute there on a small or busy machine.
  if(ARMOD_SANITIZE OR ARMOD_THREAD_SANITIZER)
    set(timeout 240)
  else()
    set(timeout 60)
  endif()
  gtest_discover_tests(${name} PROPERTIES ${properties} TIMEOUT ${timeout} DISCOVERY_TIMEOUT 60)
  if(T_JVM)
    # A second label cannot pass through the discovery's properties, so a script that CTest reads after
    # the discovered tests adds it.
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_jvm_label.cmake)
    file(WRITE ${script} "set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${folder};jvm\")\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  endif()
endfunction()
