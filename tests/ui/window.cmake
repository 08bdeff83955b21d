# Tests of the main window, its skin and its look.

# The window as a whole program: skin look-up from any working directory, screenshots, start-up.
# It lives in its own folder with the packed skin in Data beside it, as pinpostapp does.
add_executable(window_probe ${CMAKE_CURRENT_LIST_DIR}/WindowProbe.cpp)
target_link_libraries(window_probe PRIVATE pinpost_ui Qt6::Test pinpost_warnings)
set(PINPOST_PROBE_DIR ${CMAKE_CURRENT_BINARY_DIR}/probe)
set_target_properties(window_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PINPOST_PROBE_DIR})
add_dependencies(window_probe pinpost_matrix_skin)
add_custom_command(TARGET window_probe POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PINPOST_PROBE_DIR}/Data
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_BINARY_DIR}/app/Data/matrix.asz
            ${PINPOST_PROBE_DIR}/Data/matrix.asz
    VERBATIM)
