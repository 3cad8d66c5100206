# The tests that need neither X nor tmux, cross-built for Windows and run under Wine (the
# toolchain's emulator). GoogleTest is built from its sources, which any compiler builds.
set(HD_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${HD_GTEST_SOURCE_DIR} googletest EXCLUDE_FROM_ALL)

add_library(test_support STATIC support/harness.cpp support/helpers.cpp support/screen_text.cpp
                                support/heap_win32.cpp support/thread_state_win32.cpp)
target_include_directories(test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(test_support PUBLIC game runtime gtest)

# As on Linux, linked into every test executable as objects: the death test style, and every
# case in a process of its own when an executable is run whole.
add_library(test_every_executable OBJECT support/death_style.cpp support/case_process.cpp
                                         support/case_child_win32.cpp)
target_include_directories(test_every_executable PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(test_every_executable PRIVATE gtest runtime)

# Each executable runs whole under Wine, one Wine process started by CTest per executable,
# which starts each of its cases in a process of its own (support/case_process.cpp): CTest
# neither lists the cases through Wine first nor starts Wine once per case.
set(HD_WINDOWS_TESTS
    capture_test chain_test clear_screen_test clock_test cursor_colour_test font_test
    frame_errors_test image_pages_test key_events_test key_queries_test key_waits_test
    number_text_test pacing_test page_news_test palette_test pool_test process_end_test
    process_housekeeping_test screen_mode_test string_model_test string_ops_test
    string_space_test template_test text_output_test text_threads_test keys_win32_test
    platform_win32_test)
foreach(name ${HD_WINDOWS_TESTS})
  add_executable(${name} ${name}.cpp $<TARGET_OBJECTS:test_every_executable>)
  target_link_libraries(${name} PRIVATE test_support gtest_main)
  target_compile_definitions(${name} PRIVATE
    HD_BINARY_DIR="${CMAKE_BINARY_DIR}" HD_TESTS_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    HD_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 1500 LABELS ${name})
endforeach()

# The error program of the end-to-end tests, which run on Linux and start it through Wine.
add_executable(fault_error_window programs/fault_error_window.cpp)
target_link_libraries(fault_error_window PRIVATE game runtime)
