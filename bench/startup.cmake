# pinpostapp's start-up to a mapped and painted window and its peak memory, beside the smallest Qt
# Widgets window, under a private Xvfb. The bench is an X client of its own (xcb) that hears
# MapNotify and, by the DAMAGE extension, the drawing on the screen.
if(TARGET pinpostapp)
    find_package(Qt6 REQUIRED COMPONENTS Widgets)
    pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-damage)
    add_executable(startup_minimal_window startup/MinimalWindow.cpp)
    target_link_libraries(startup_minimal_window PRIVATE Qt6::Widgets)
    add_executable(startup_bench startup/StartupBench.cpp)
    target_compile_definitions(startup_bench PRIVATE
        PINPOSTAPP_PATH="$<TARGET_FILE:pinpostapp>"
        PINPOST_SKIN_PATH="${CMAKE_BINARY_DIR}/app/Data/matrix.asz"
        MINIMAL_WINDOW_PATH="$<TARGET_FILE:startup_minimal_window>")
    target_link_libraries(startup_bench PRIVATE PkgConfig::XCB pinpost_warnings)
    add_dependencies(startup_bench pinpostapp pinpost_matrix_skin startup_minimal_window)
endif()
