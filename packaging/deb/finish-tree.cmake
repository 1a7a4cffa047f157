# Runs in cpack on the staged tree: strips the programs, compresses the man pages, and adds the
# copyright file and the changelog where Debian expects them. The changelog entry is dated by the
# metainfo's release of this version, so it reads the same whenever the package is built.
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(version ${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(doc ${root}/share/doc/${CPACK_PACKAGE_NAME})

# Stripped as Debian strips programs: the symbols and the sections no program needs.
file(GLOB programs ${root}/bin/*)
foreach(program IN LISTS programs)
  execute_process(COMMAND strip --remove-section=.comment --remove-section=.note ${program} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

file(GLOB man_pages ${root}/share/man/man*/*.[1-9])
foreach(page IN LISTS man_pages)
  execute_process(COMMAND gzip -9nf ${page} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# file(COPY), not file(INSTALL): cpack runs this with DESTDIR set to the staged tree already.
file(COPY ${CPACK_DATALOGGER_PACKAGING_DIR}/deb/copyright DESTINATION ${doc}
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

file(READ ${CPACK_DATALOGGER_PACKAGING_DIR}/${CPACK_DATALOGGER_APP_ID}.metainfo.xml metainfo)
if(NOT metainfo MATCHES "<release version=\"${CPACK_PACKAGE_VERSION}\" date=\"([0-9-]+)\"")
  message(FATAL_ERROR "The metainfo has no <release> of version ${CPACK_PACKAGE_VERSION}: add one before packaging")
endif()
execute_process(COMMAND date -u -R -d ${CMAKE_MATCH_1}
  OUTPUT_VARIABLE DATALOGGER_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(DATALOGGER_VERSION ${version})
set(DATALOGGER_UPSTREAM_VERSION ${CPACK_PACKAGE_VERSION})
set(DATALOGGER_MAINTAINER ${CPACK_PACKAGE_CONTACT})
configure_file(${CPACK_DATALOGGER_PACKAGING_DIR}/deb/changelog.in ${doc}/changelog.Debian @ONLY)
execute_process(COMMAND gzip -9nf ${doc}/changelog.Debian COMMAND_ERROR_IS_FATAL ANY)
