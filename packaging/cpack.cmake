# The Debian package (make deb): what `make install` lays out under /usr, plus what Debian asks of a
# package (a copyright file, a changelog, compressed man pages), with its dependencies computed from
# the binaries by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME datalogger)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Data Logger developers <datalogger@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configure and read USB temperature and humidity data loggers")
# Debian wants the lines of the long description within 80 columns.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "A desktop application and a command line for battery-powered USB HID data\n"
  "loggers that record temperature, or temperature and relative humidity. They\n"
  "configure a logger, download its samples, show them as a graph and a table,\n"
  "watch live values, and summarise, report and export data files. A udev rule\n"
  "gives the user logged in at the machine access to the loggers, and so it does\n"
  "to the members of the group datalogger, for downloads by a timer or cron.")

set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The archive opens its databases through Qt SQL drivers, plugins that Qt loads at run time: no binary
# links them, so dpkg-shlibdeps cannot see them. These and adduser, which the postinst makes the
# group datalogger with, are the only dependencies written by hand.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-psql, adduser")

# Make the group and reload the udev rules when the package comes; reload them when it goes.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_LIST_DIR}/deb/postinst ${CMAKE_CURRENT_LIST_DIR}/deb/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Run on the staged tree before it is packed; these reach it through CPackConfig.cmake.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb/finish-tree.cmake)
set(CPACK_DATALOGGER_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_DATALOGGER_APP_ID ${DATALOGGER_APP_ID})

include(CPack)
