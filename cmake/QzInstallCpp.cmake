# The C++ interface: libqzsettcpp with its soname, the headers under
# include/qzsett/, a CMake package (find_package(qzsettcpp), target
# qzsett::qzsettcpp) and qzsettcpp.pc, all relocatable with the prefix.
if(TARGET qzsettcpp)
  include(CMakePackageConfigHelpers)
  set(QZ_CPP_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/qzsettcpp)
  install(TARGETS qzsettcpp EXPORT qzsettcppTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/qzsett DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(EXPORT qzsettcppTargets NAMESPACE qzsett:: DESTINATION ${QZ_CPP_CMAKEDIR})
  configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/qzsettcppConfig.cmake.in
    ${CMAKE_BINARY_DIR}/qzsettcppConfig.cmake INSTALL_DESTINATION ${QZ_CPP_CMAKEDIR})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/qzsettcppConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/qzsettcppConfig.cmake ${CMAKE_BINARY_DIR}/qzsettcppConfigVersion.cmake
    DESTINATION ${QZ_CPP_CMAKEDIR})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/qzsettcpp.pc.in ${CMAKE_BINARY_DIR}/qzsettcpp.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/qzsettcpp.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
