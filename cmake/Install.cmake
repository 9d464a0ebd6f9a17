# Installs headers, libraries and a package config, so that an application finds
# the library with find_package(zstim) and links zstim::zstim (and zstim::zstim_sim).
include(CMakePackageConfigHelpers)

install(TARGETS zstim zstim_sim
  EXPORT zstimTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/zstim DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT zstimTargets
  NAMESPACE zstim::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zstim)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zstimConfig.cmake.in
  ${PROJECT_BINARY_DIR}/zstimConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zstim)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zstimConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zstimConfig.cmake ${PROJECT_BINARY_DIR}/zstimConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zstim)
