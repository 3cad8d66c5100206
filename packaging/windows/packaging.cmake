# The Windows zip: `cpack -G ZIP` in the Windows build packs the program, a short README and the
# LICENSE in one folder, hallway-dash-<version>-win64, to unpack anywhere and run.
install(TARGETS hallway-dash RUNTIME DESTINATION .)
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows/README.txt" DESTINATION .)
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE" DESTINATION . RENAME LICENSE.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME "hallway-dash")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Great Hallway Dash developers")
set(CPACK_SYSTEM_NAME "win64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES TRUE)
# Reproducible as the Linux package: every entry of the zip gets the time of SOURCE_DATE_EPOCH,
# or of the last commit when the builder has not set it.
set(HD_SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/packaging/reproducible.cmake.in"
               "${CMAKE_CURRENT_BINARY_DIR}/packaging/reproducible.cmake" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_BINARY_DIR}/packaging/reproducible.cmake")
include(CPack)
