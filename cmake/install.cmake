# What `cmake --install` puts into the prefix: the library with its SONAME
# links, the header, the CMake package, the pkg-config file, cconv (from
# cli/), the read-only charset directory and the manual pages.
include(CMakePackageConfigHelpers)
set(ZAV_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/LunZAV43)

install(TARGETS LunZAV43 EXPORT LunZAV43Targets
        LIBRARY DESTINATION ${ZAV_INSTALL_LIBRARYDIR}
        RUNTIME DESTINATION ${ZAV_INSTALL_LIBRARYDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/LunZAV43.h ${ZAV_GENERATED_INCLUDE}/LunZAV43Version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  # The import library comes with ARCHIVE above; the .def file names the ordinals.
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/LunZAV43.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

install(EXPORT LunZAV43Targets NAMESPACE LunZAV43:: DESTINATION ${ZAV_CMAKE_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/LunZAV43Config.cmake.in
  ${PROJECT_BINARY_DIR}/LunZAV43Config.cmake
  INSTALL_DESTINATION ${ZAV_CMAKE_PACKAGE_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR ZAV_INSTALL_CHARSETDIR)
# find_package(LunZAV43 1) takes any 1.x: the ABI we keep.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/LunZAV43ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/LunZAV43Config.cmake ${PROJECT_BINARY_DIR}/LunZAV43ConfigVersion.cmake
        DESTINATION ${ZAV_CMAKE_PACKAGE_DIR})

# pkg-config: paths relative to the .pc file, so the prefix can be chosen at install time.
file(RELATIVE_PATH ZAV_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" ZAV_PC_TO_PREFIX "${ZAV_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/LunZAV43.pc.in ${PROJECT_BINARY_DIR}/LunZAV43.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/LunZAV43.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The manual pages with the version filled in.
set(ZAV_MAN_DIR ${PROJECT_BINARY_DIR}/man)
configure_file(${PROJECT_SOURCE_DIR}/docs/cconv.1 ${ZAV_MAN_DIR}/cconv.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/docs/LunZAV43.3 ${ZAV_MAN_DIR}/LunZAV43.3 @ONLY)
install(FILES ${ZAV_MAN_DIR}/cconv.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ZAV_MAN_DIR}/LunZAV43.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
