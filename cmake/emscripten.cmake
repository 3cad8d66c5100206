# emscripten.cmake - the browser build: the program as WebAssembly with its threads as web
# workers, and the page that shows it (web/index.html, written by hand, not emcc's own).
#
# Configure with Emscripten's toolchain file (tools/build-web.sh does it). Debian's emcc runs
# its link steps under node and Python: node must find Debian's own modules, and emcc's Python
# must be /usr/bin/python3, which has them.

# Every object and the link use threads: SharedArrayBuffer memory shared by the workers.
add_compile_options(-pthread)
add_link_options(-pthread)

# emcmake names an emulator that node 20 refuses (its flag is gone); plain node runs the tests.
find_program(HD_NODE node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${HD_NODE} CACHE FILEPATH "Runs the programs built" FORCE)

# The benchmarks need Google Benchmark, which Debian has no WebAssembly build of: only where one
# is named (benchmark_DIR, as tools/web-figures.sh builds it), and run under node.
if(NOT benchmark_DIR)
  set(HD_BENCH OFF)
endif()

# What the runtime needs of the browser: main runs in a worker of its own (the page's thread
# only draws and takes keys, and must never block), workers made before main so that starting
# a thread never waits on the page (main, program, timer, housekeeping and a spare), memory that
# grows with string space and frames, and the end of main ending the runtime (the page then
# shows the exit code).
set(HD_WEB_THREADS 6)
set(HD_WEB_LINK_OPTIONS
    -sPROXY_TO_PTHREAD=1
    -sPTHREAD_POOL_SIZE=${HD_WEB_THREADS}
    -sEXIT_RUNTIME=1
    -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=64MB
    -sDEFAULT_PTHREAD_STACK_SIZE=1MB
    -sENVIRONMENT=web,worker
    -sMODULARIZE=1
    -sEXPORT_NAME=createHallwayDash
    -sEXPORTED_RUNTIME_METHODS=UTF8ToString,stringToUTF8,lengthBytesUTF8
    # The page's entries into the front end (runtime/web/web.h); free for the texts the worker
    # posts to the page's thread.
    -sEXPORTED_FUNCTIONS=_main,_free,_web_page_event,_web_key_name_list,_web_frame_take,_web_frame_word_address,_web_canvas_pixels,_web_canvas_width,_web_canvas_height,_web_canvas_change)
# The test programs run under node, which must be allowed too.
set(HD_WEB_TEST_LINK_OPTIONS -sPROXY_TO_PTHREAD=1 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1
                             -sPTHREAD_POOL_SIZE=${HD_WEB_THREADS} -sENVIRONMENT=node)

# Makes target the page's program: target.js and .wasm (and the worker's script) in site/ of
# the build folder, beside the page and the game's icon (the page loads hallway-dash.js).
function(hd_web_program target)
  set(site ${CMAKE_BINARY_DIR}/site)
  set_target_properties(${target} PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${site})
  target_link_options(${target} PRIVATE ${HD_WEB_LINK_OPTIONS})
  if(NOT TARGET hd_web_page)
    set(page_files index.html page.js page.css)
    set(copied)
    foreach(file ${page_files})
      add_custom_command(OUTPUT ${site}/${file}
        COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/${file} ${site}/${file}
        DEPENDS ${CMAKE_SOURCE_DIR}/web/${file} VERBATIM)
      list(APPEND copied ${site}/${file})
    endforeach()
    set(icon ${CMAKE_SOURCE_DIR}/packaging/icons/128/hallway-dash.png)
    add_custom_command(OUTPUT ${site}/hallway-dash.png
      COMMAND ${CMAKE_COMMAND} -E copy ${icon} ${site}/hallway-dash.png DEPENDS ${icon} VERBATIM)
    add_custom_target(hd_web_page ALL DEPENDS ${copied} ${site}/hallway-dash.png)
  endif()
  add_dependencies(${target} hd_web_page)
endfunction()
