# cmake --install: the header, the library with its soname, PictConv beside it
# (the library loads it from its own folder), the two programs and qzsett.pc;
# then the C++ interface (QzInstallCpp.cmake).
include(GNUInstallDirs)

install(TARGETS qzsett PictConv LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/qzsett.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS qzsettd qzsettctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The .pc file finds the prefix from its own place, so an install moved with
# --prefix or DESTDIR still describes itself correctly.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  message(FATAL_ERROR "qzsett.pc needs a relative CMAKE_INSTALL_LIBDIR")
endif()
file(RELATIVE_PATH QZ_PC_PREFIX_FROM_PCDIR "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
configure_file(${CMAKE_SOURCE_DIR}/cmake/qzsett.pc.in ${CMAKE_BINARY_DIR}/qzsett.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/qzsett.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

include(${CMAKE_SOURCE_DIR}/cmake/QzInstallCpp.cmake)
