# What `cmake --install` puts under a prefix: the module as one shared library with its public headers, a
# CMake package (find_package(armod CONFIG) gives armod::armod) and a pkg-config file, the three programs
# and the service, and the shipped sample content the programs run on.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS armod EXPORT armodTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/app/include/armod/armod.h ${PROJECT_SOURCE_DIR}/app/include/armod/module.h
              ${PROJECT_SOURCE_DIR}/app/include/armod/simulated_device.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/armod)
install(EXPORT armodTargets NAMESPACE armod:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/armod)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/armodConfig.cmake.in
  ${PROJECT_BINARY_DIR}/armodConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/armod)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/armodConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/armodConfig.cmake ${PROJECT_BINARY_DIR}/armodConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/armod)
configure_file(${PROJECT_SOURCE_DIR}/cmake/armod.pc.in ${PROJECT_BINARY_DIR}/armod.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/armod.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS ar-player ar-pack ar-track ar-cloud RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
install(DIRECTORY ${ARMOD_SHIPPED_DATA_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/armod/shipped-data
  COMPONENT programs)
