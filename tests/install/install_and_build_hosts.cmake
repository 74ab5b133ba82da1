# cmake -DBUILD=<build folder> -DSOURCE=<source folder> -DWORK=<scratch folder> -DGENERATOR=<generator>
#       -DCXX=<C++ compiler> [-DFLAGS=<sanitizer flags>] -P install_and_build_hosts.cmake
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
foreach(file include/armod/armod.h include/armod/module.h lib/cmake/armod/armodConfig.cmake
             lib/pkgconfig/armod.pc bin/ar-player bin/ar-pack bin/ar-track bin/ar-cloud
             share/armod/shipped-data/mivoArConfig.json)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the installed tree has no ${file}")
  endif()
endforeach()

set(shipped ${prefix}/share/armod/shipped-data)
foreach(host c-host cpp-host)
  set(build ${WORK}/${host})
  run("configuring ${host}" ${CMAKE_COMMAND} -S ${SOURCE}/examples/${host} -B ${build} -G ${GENERATOR}
      -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_C_FLAGS=${FLAGS}"
      "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
  run("building ${host}" ${CMAKE_COMMAND} --build ${build})
  file(MAKE_DIRECTORY ${WORK}/${host}-app-data)
  run("running ${host}" ${build}/${host} ${shipped} ${WORK}/${host}-app-data)
  message(STATUS "${host}: ${last_output}")
endforeach()
if(NOT last_output MATCHES "cpp-host: done")
  message(FATAL_ERROR "cpp-host did not finish: ${last_output}")
endif()

# A host that knows only pkg-config.
find_program(cc NAMES cc gcc REQUIRED)
find_program(pkgconfig NAMES pkg-config REQUIRED)
execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig ${pkgconfig} --cflags --libs armod
  OUTPUT_VARIABLE pc OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know armod")
endif()
separate_arguments(pc UNIX_COMMAND "${pc}")
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
run("building the C host with pkg-config" ${cc} ${flags} ${SOURCE}/examples/c-host/main.c ${pc}
    -Wl,-rpath,${prefix}/lib -o ${WORK}/c-host-pc)
file(MAKE_DIRECTORY ${WORK}/pc-app-data)
run("running the pkg-config C host" ${WORK}/c-host-pc ${shipped} ${WORK}/pc-app-data)
if(NOT last_output MATCHES "3 models reported")
  message(FATAL_ERROR "the C host did not see every model load: ${last_output}")
endif()

# The installed player finds the installed sample content by itself.
file(WRITE ${WORK}/script.txt "StartAR\nwait-log Zu3DModelLoadFinish:lockedcard 0\nCloseAR\nframes 2\n")
file(MAKE_DIRECTORY ${WORK}/player-app-data)
run("the installed ar-player" ${prefix}/bin/ar-player --no-render --app-data ${WORK}/player-app-data
    --script ${WORK}/script.txt)
