# The Debian package: `cpack -G DEB` in a build tree, or scripts/package.sh
# (which builds, packs and runs lintian). It holds what `cmake --install`
# installs, under /usr; dpkg-shlibdeps computes its library dependencies.
# cpack (like `make install`) would first walk every target of the tree to
# see that all is built, which takes most of a minute with the tests; the
# package is made from a built tree (scripts/package.sh builds it first).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kovalen)
set(CPACK_PACKAGE_VERSION ${KOVALEN_VERSION_TEXT})
set(CPACK_PACKAGE_VENDOR "The Kovalen developers")
set(CPACK_PACKAGE_CONTACT ${KOVALEN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "contactless card reader test tool")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/KovalenDebStage.cmake)
set(CPACK_KOVALEN_LINTIAN_OVERRIDES ${PROJECT_SOURCE_DIR}/dist/lintian-overrides)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KOVALEN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The service every exchange goes through; a CJK font for the Chinese captions.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pcscd, fonts-wqy-microhei | fonts-noto-cjk")
# The driver that gives the virtual reader its slots.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "vsmartcard-vpcd")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The long description (CPack puts the summary above it).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Kovalen tests and demonstrates contactless card readers (ISO/IEC 14443
Type A and B) attached through PC/SC. Its dialog, with Chinese captions,
shows what the reader reports about itself and the card, reads and
changes the reader's system parameters and RF registers, reads electronic
passports (BAC and PACE, with verification) and Chinese identity cards,
and runs APDU test scripts.

kovalen-cli runs the same commands without the dialog; kovalen-vreader is
a virtual reader for pcscd (through vsmartcard-vpcd) with sample data, so
the tool runs without hardware.")
include(CPack)
