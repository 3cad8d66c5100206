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
include(CPack)
