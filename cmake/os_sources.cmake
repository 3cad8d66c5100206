# os_sources.cmake - picks each service's file for the operating system being built for.
#
# A service that differs between systems has one file per system side by side: name.cpp for
# Linux, name_win32.cpp for Windows and name_web.cpp for the browser (Emscripten). Nothing in
# the sources tests the system; a Windows or browser file is never compiled on Linux, and a
# Linux file with a twin never where the twin is built. A service only Linux's front ends use
# is name_linux.cpp, with no twin: Windows and the browser leave it out.

# Filters the list of source paths in the variable named by list_var for the system built for.
function(hd_os_sources list_var)
  if(WIN32)
    set(own win32)
  elseif(EMSCRIPTEN)
    set(own web)
  else()
    set(own "")
  endif()
  set(kept)
  foreach(src ${${list_var}})
    get_filename_component(dir ${src} DIRECTORY)
    get_filename_component(name ${src} NAME_WE)
    if(name MATCHES "_(win32|web)$")
      # Another system's twin, or this system's own.
      if(NOT name MATCHES "_${own}$" OR own STREQUAL "")
        continue()
      endif()
    elseif(NOT own STREQUAL "")
      # A Linux file steps aside for this system's twin; Linux's own services stay out.
      if(EXISTS "${dir}/${name}_${own}.cpp" OR name MATCHES "_linux$")
        continue()
      endif()
    endif()
    list(APPEND kept ${src})
  endforeach()
  set(${list_var} ${kept} PARENT_SCOPE)
endfunction()
