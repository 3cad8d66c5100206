# windows.cmake - the Windows build: Win32 and WGL libraries, a static program that runs on a
# Windows machine with nothing else installed, its icon, version and manifest resources.
enable_language(RC)

# The C and C++ runtimes and winpthreads go into the program itself. No link time in the
# program's header, so that two builds of one commit give the same bytes.
add_link_options(-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp)

# The platform layer's: message boxes and key states, the 1 ms timer, and WaitOnAddress. The
# window folder's: OpenGL for the shared presentation. The Win32 window's: the window, its
# device context and WGL.
set(HD_PLATFORM_LIBRARIES user32 winmm synchronization)
set(HD_WINDOW_LIBRARIES opengl32)
set(HD_WIN32_LIBRARIES opengl32 gdi32 user32)

# Google Benchmark has no MinGW-w64 package: the benchmarks are built only where one built for
# MinGW-w64 is given (benchmark_DIR; tools/windows-figures.sh builds it from Debian's source).
if(HD_BENCH)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    message(STATUS "Windows build: no Google Benchmark for MinGW-w64, benchmarks are not built")
    set(HD_BENCH OFF)
  endif()
endif()

# Makes target a GUI program (no console window opens) with the game's icon, version
# information and manifest (per-monitor DPI awareness) as resources.
function(hd_windows_program target)
  set(HD_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(HD_ICON_PATH "${CMAKE_SOURCE_DIR}/packaging/windows/hallway-dash.ico")
  set(HD_MANIFEST_PATH "${CMAKE_SOURCE_DIR}/packaging/windows/hallway-dash.manifest")
  configure_file("${CMAKE_SOURCE_DIR}/packaging/windows/hallway-dash.rc.in"
                 "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc" @ONLY)
  target_sources(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc")
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  target_link_options(${target} PRIVATE $<$<CONFIG:Release>:-s>) # no symbols in the release
endfunction()
