# os_sources.cmake - picks each service's file for the operating system being built for.
#
# A service that differs between systems has one file per system side by side: name.cpp for
# Linux and name_win32.cpp for Windows. Nothing in the sources tests the system; a Windows
# file is never compiled on Linux, and a Linux file with a Windows twin never on Windows. A
# service only Linux's front ends use is name_linux.cpp, with no twin: Windows leaves it out.

# Filters the list of source paths in the variable named by list_var for the system built for.
function(hd_os_sources list_var)
  set(kept)
  foreach(src ${${list_var}})
    get_filename_component(dir ${src} DIRECTORY)
    get_filename_component(name ${src} NAME_WE)
    if(WIN32)
      # A Linux file steps aside for its Windows twin.
      if(NOT name MATCHES "_win32$" AND EXISTS "${dir}/${name}_win32.cpp")
        continue()
      endif()
      if(name MATCHES "_linux$")
        continue()
      endif()
    elseif(name MATCHES "_win32$")
      continue()
    endif()
    list(APPEND kept ${src})
  endforeach()
  set(${list_var} ${kept} PARENT_SCOPE)
endfunction()
