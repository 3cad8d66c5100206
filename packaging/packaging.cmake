# Install rules and the Debian package: the game installs as a Linux game (executable, desktop
# entry, AppStream metainfo for software centres, hicolor icons, manual page in section 6,
# copyright and changelog), and `cpack -G DEB`
# in a Release build packs the same files.
include(GNUInstallDirs)

# Debian keeps games in <prefix>/games, which its default PATH includes.
set(HD_INSTALL_GAMESDIR "games" CACHE PATH "Where the game's executable is installed")
set(HD_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/hallway-dash")

install(TARGETS hallway-dash RUNTIME DESTINATION "${HD_INSTALL_GAMESDIR}")
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/packaging/hallway-dash.desktop"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/applications")
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/packaging/invalid.noreply.users.hallway_dash.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/metainfo")
foreach(size 48 128 256)
  install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/packaging/icons/${size}/hallway-dash.png"
          DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps")
endforeach()

# The manual page and the changelog are installed compressed, as Debian keeps them; -n leaves the
# name and time out of the archive, so the package is the same from build to build.
find_program(HD_GZIP gzip REQUIRED)
set(HD_PACKED "${CMAKE_CURRENT_BINARY_DIR}/packaging")
add_custom_command(
  OUTPUT "${HD_PACKED}/hallway-dash.6.gz" "${HD_PACKED}/changelog.gz"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${HD_PACKED}"
  COMMAND "${HD_GZIP}" -9n -c "${CMAKE_CURRENT_SOURCE_DIR}/packaging/hallway-dash.6"
          > "${HD_PACKED}/hallway-dash.6.gz"
  COMMAND "${HD_GZIP}" -9n -c "${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog"
          > "${HD_PACKED}/changelog.gz"
  DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/packaging/hallway-dash.6"
          "${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog"
  VERBATIM)
add_custom_target(packaging_docs ALL
  DEPENDS "${HD_PACKED}/hallway-dash.6.gz" "${HD_PACKED}/changelog.gz")
install(FILES "${HD_PACKED}/hallway-dash.6.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
install(FILES "${HD_PACKED}/changelog.gz" "${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright"
        DESTINATION "${HD_DOCDIR}")

# The Debian package.
set(CPACK_PACKAGE_NAME "hallway-dash")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Great Hallway Dash developers")
set(CPACK_PACKAGE_CONTACT "The Great Hallway Dash developers <hallway-dash@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ten-minute timed text adventure on an emulated VGA screen")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack puts the summary above this text as the description's first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "You have cut class, and your friends are waiting in the computer lab at the
far end of the school. Sneak through nine locations of hallways, past the
lockers and a teacher standing in your way, and reach the lab within ten
minutes, typing your commands while the clock counts down.
.
The game is a BASIC program of the early 1990s running on a runtime that
gives it its PC environment: an emulated VGA screen with its ROM fonts and
palette, the BIOS keyboard buffer, a clock and error boxes, shown in an
OpenGL window.")
set(CPACK_GENERATOR "DEB")
# Reproducible by default: cpack stamps every file and member of the package with
# SOURCE_DATE_EPOCH, which packaging/reproducible.cmake takes from the last commit when it is not
# set, so two builds of the same commit give the same bytes.
set(HD_SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/packaging/reproducible.cmake.in"
               "${CMAKE_CURRENT_BINARY_DIR}/packaging/reproducible.cmake" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_BINARY_DIR}/packaging/reproducible.cmake")
include(CPack)
