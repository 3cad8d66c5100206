# The tests that need neither X nor tmux, built as WebAssembly and run under node (the build's
# emulator). GoogleTest is built from its sources with emcc, as for the Windows build.
set(HD_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${HD_GTEST_SOURCE_DIR} googletest EXCLUDE_FROM_ALL)

# GoogleTest has no death tests in WebAssembly: support/death_tests_web.h, read before every
# test source, gives them, running the case again in a node process of its own.
set(HD_WEB_DEATH_TESTS -include ${CMAKE_CURRENT_SOURCE_DIR}/support/death_tests_web.h)

add_library(test_support STATIC support/harness.cpp support/helpers.cpp support/screen_text.cpp
                                support/heap_web.cpp support/thread_state_web.cpp)
target_include_directories(test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(test_support PUBLIC game runtime gtest)
target_compile_options(test_support PRIVATE ${HD_WEB_DEATH_TESTS})

# As on Linux, linked into every test executable as objects: the death test style, and every
# case in a process of its own when an executable is run whole (node starting node again).
add_library(test_every_executable OBJECT support/death_style.cpp support/case_process.cpp
                                         support/case_child_web.cpp support/death_tests_web.cpp)
target_include_directories(test_every_executable PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(test_every_executable PRIVATE gtest runtime)

# The same executables as under Wine but the Windows keyboard's, and the page's keys through
# their ring (web_keys_test) and its frames (web_frames_test). Each runs whole, one node process
# started by CTest per executable, which starts each of its cases in a node process of its own.
# Left out, case by case (a GoogleTest filter), what a worker cannot show:
#   CaptureTest.CaptureSleepsWhileTheProgramHoldsThePageLock  a thread's processor time
#   KeyWaits.EndsOnlyAsItMust                                 whether a thread sleeps
#   RuntimeError.IntegerDivisionByZeroIsCriticalErrorEleven  the processor's trap, which in
#       WebAssembly ends the module (no handler runs): the runtime checks its divisors itself
set(HD_WEB_TESTS
    capture_test chain_test clear_screen_test clock_test cursor_colour_test font_test
    frame_errors_test image_pages_test key_events_test key_queries_test key_waits_test
    number_text_test pacing_test page_news_test palette_test pool_test process_end_test
    process_housekeeping_test screen_mode_test string_model_test string_ops_test
    string_space_test template_test text_output_test text_threads_test web_frames_test
    web_keys_test)
set(HD_WEB_LEFT_OUT_capture_test CaptureTest.CaptureSleepsWhileTheProgramHoldsThePageLock)
set(HD_WEB_LEFT_OUT_key_waits_test */KeyWaits.EndsOnlyAsItMust/*)
set(HD_WEB_LEFT_OUT_frame_errors_test RuntimeError.IntegerDivisionByZeroIsCriticalErrorEleven)
foreach(name ${HD_WEB_TESTS})
  add_executable(${name} ${name}.cpp $<TARGET_OBJECTS:test_every_executable>)
  target_link_libraries(${name} PRIVATE test_support gtest_main)
  target_compile_options(${name} PRIVATE ${HD_WEB_DEATH_TESTS})
  target_compile_definitions(${name} PRIVATE
    HD_BINARY_DIR="${CMAKE_BINARY_DIR}" HD_TESTS_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    HD_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # The case processes' start (support/case_child_web.cpp) calls into node from its JavaScript.
  target_link_options(${name} PRIVATE ${HD_WEB_TEST_LINK_OPTIONS}
                      -sEXPORTED_FUNCTIONS=_main,_malloc,_free)
  set(filter "")
  if(DEFINED HD_WEB_LEFT_OUT_${name})
    string(REPLACE ";" ":" left_out "${HD_WEB_LEFT_OUT_${name}}")
    set(filter "--gtest_filter=-${left_out}")
  endif()
  # This Emscripten's script fetches its .wasm when the JavaScript has a fetch, which node 18 and
  # later has, but given a file path, which node's fetch refuses: node reads the file itself
  # without one. (The cases' processes take node's flags with them.)
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
                        "${CMAKE_CROSSCOMPILING_EMULATOR};--no-experimental-fetch")
  add_test(NAME ${name} COMMAND ${name} ${filter})
  set_tests_properties(${name} PROPERTIES TIMEOUT 1500 LABELS ${name})
endforeach()

# The error program of the page's end-to-end tests: the game's page in a folder of its own,
# fault-site/, where the program it loads is the error program (built under the game's name).
# Kept out of site/, whose folder and zip are what players get.
add_executable(fault_error_window programs/fault_error_window.cpp)
target_link_libraries(fault_error_window PRIVATE game runtime)
set(fault_site ${CMAKE_BINARY_DIR}/fault-site)
set_target_properties(fault_error_window PROPERTIES OUTPUT_NAME hallway-dash SUFFIX ".js"
                      RUNTIME_OUTPUT_DIRECTORY ${fault_site})
target_link_options(fault_error_window PRIVATE ${HD_WEB_LINK_OPTIONS})
# The page's own files, copied at every build (copy_if_different: only those that changed).
add_custom_target(fault_site_page ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${fault_site}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/web/index.html
          ${CMAKE_SOURCE_DIR}/web/page.js ${CMAKE_SOURCE_DIR}/web/page.css
          ${CMAKE_SOURCE_DIR}/packaging/icons/128/hallway-dash.png ${fault_site}/
  VERBATIM)
add_dependencies(fault_error_window fault_site_page)
