# The Debian package (CPack's DEB generator), built by scripts/package.sh.

# A placeholder until the maker names the address that answers for the package.
set(QXT72_PACKAGE_CONTACT "support@kelvar-devices-imaging.com" CACHE STRING "Mail address of the package's maintainer")
# Quoted: the comma in the maker's name would otherwise split it in two.
set(QXT72_PACKAGE_MAINTAINER "\"Kelvar Devices Imaging Co., Ltd.\" <${QXT72_PACKAGE_CONTACT}>")

set(CPACK_GENERATOR DEB)
# The maintainer field keeps its quotes.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME "${QXT72_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Kelvar Devices Imaging Co., Ltd.")
set(CPACK_PACKAGE_CONTACT "${QXT72_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "software for the QX-T72 document scanner")
set(CPACK_PACKAGE_DESCRIPTION
    "Drivers and programs for the QX-T72 sheet-fed duplex document scanner:\n"
    "the TWAIN data source QXT72 with its USB driver and image processing, a\n"
    "TWAIN data source manager, the command-line scanning program twscan and\n"
    "the rule that gives the logged-in user access to the scanner.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds our own libraries inside the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_INSTALL_FULL_LIBDIR}/qxt72")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

# Debian wants a changelog beside the copyright, compressed the same way on
# every build.
string(TIMESTAMP QXT72_RELEASE_DATE_RFC "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${QXT72_PACKAGING_DIR}/changelog ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
    COMMAND gzip -9 -n -c ${PROJECT_BINARY_DIR}/packaging/changelog > ${PROJECT_BINARY_DIR}/packaging/changelog.gz
    DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog)
add_custom_target(qxt72_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${qxt72_docdir})

include(CPack)
