# Where `cmake --install` puts things (GNUInstallDirs layout under
# CMAKE_INSTALL_PREFIX, DESTDIR honoured by CMake itself). The install rules
# sit beside their targets and use these names; dist/ installs the desktop
# files, manual pages and completions, cmake/KovalenPackage.cmake makes the
# Debian package from the same rules.
include(GNUInstallDirs)

# The desktop entry's, the metainfo's and the icon's name (reverse DNS, as
# AppStream asks for a desktop application).
set(KOVALEN_APP_ID "org.kovalen.kovalen" CACHE STRING "Desktop and AppStream id of the dialog")

# The virtual reader's sample data and profiles, and the JSON schemas.
set(KOVALEN_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/kovalen")
set(KOVALEN_INSTALL_SAMPLEDIR "${KOVALEN_INSTALL_DATADIR}/data")
# The stand-in photo decoder plug-in: copied by the operator into a working
# folder, so not on the loader's path. On Debian in the multiarch folder
# whatever the prefix (lib/x86_64-linux-gnu/kovalen), as a package has it.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(KOVALEN_INSTALL_PLUGINDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}/kovalen")
else()
  set(KOVALEN_INSTALL_PLUGINDIR "${CMAKE_INSTALL_LIBDIR}/kovalen")
endif()

# The sample data as the installed virtual reader finds it: relative to its
# own folder, so an installed tree works wherever it lies (a DESTDIR, a
# moved prefix) and no absolute path of the build is compiled in.
file(RELATIVE_PATH KOVALEN_SAMPLEDIR_FROM_BINDIR
  "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_DATADIR}/kovalen/data")

# The qualification report's plot module as the installed kovalen-cli finds
# it, relative to its own folder as above.
file(RELATIVE_PATH KOVALEN_PLUGINDIR_FROM_BINDIR
  "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_PREFIX}/${KOVALEN_INSTALL_PLUGINDIR}")
