# Tests of the main window, its skin and its look.

# The window as a whole program: skin look-up from any working directory, screenshots, start-up.
# It lives in its own folder with the packed skin in Data beside it, as pinpostapp does.
add_executable(window_probe ${CMAKE_CURRENT_LIST_DIR}/WindowProbe.cpp)
# Like pinpostapp, it reaches c-ares, PCRE2, libjpeg, libpng and zlib through the functions that
# open them on first use (ui/late/), so that the window's tests check those too.
target_link_libraries(window_probe PRIVATE pinpost_ui pinpost_late_libraries Qt6::Test
                      pinpost_warnings)
set(PINPOST_PROBE_DIR ${CMAKE_CURRENT_BINARY_DIR}/probe)
set_target_properties(window_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PINPOST_PROBE_DIR})
add_dependencies(window_probe pinpost_matrix_skin)
add_custom_command(TARGET window_probe POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PINPOST_PROBE_DIR}/Data
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_BINARY_DIR}/app/Data/matrix.asz
            ${PINPOST_PROBE_DIR}/Data/matrix.asz
    VERBATIM)

# The window, the skin and the pictures, in Qt's offscreen platform.
add_executable(window_tests
    ${CMAKE_CURRENT_LIST_DIR}/WindowTestMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TForm1Test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SkinManagerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BannerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FontsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GroupBoxFrameTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PixelImageTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SkinPictureTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LateLibraryTest.cpp
)
# zlib: the PNG chunk checksums of hand-made skin pictures.
find_package(ZLIB REQUIRED)
target_link_libraries(window_tests PRIVATE pinpost_ui pinpost_late_libraries Qt6::Test GTest::gtest ZLIB::ZLIB
                      PkgConfig::FONTCONFIG pinpost_warnings)
target_compile_definitions(window_tests PRIVATE PINPOST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
gtest_discover_tests(window_tests NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120
    DISCOVERY_TIMEOUT 60)

# Started from another working directory, the program still finds the skin beside itself.
add_test(NAME window_probe.FindsTheSkinBesideTheProgramFromAnotherWorkingDirectory
    COMMAND window_probe skin-status WORKING_DIRECTORY /)
set_tests_properties(window_probe.FindsTheSkinBesideTheProgramFromAnotherWorkingDirectory
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 60
    PASS_REGULAR_EXPRESSION "skin active ${PINPOST_PROBE_DIR}/Data/matrix.asz")

# A real X window under a private Xvfb: screenshots of both looks, checked at pixel probes and
# kept in the build's artefacts folder for a person to look at.
set(PINPOST_ARTEFACTS ${CMAKE_BINARY_DIR}/artefacts)
file(MAKE_DIRECTORY ${PINPOST_ARTEFACTS})
foreach(look plain skinned)
    add_test(NAME window_probe.ScreenshotOfThe_${look}_LookUnderXvfb
        COMMAND ${CMAKE_CURRENT_LIST_DIR}/with-xvfb.sh $<TARGET_FILE:window_probe>
                shot ${look} ${PINPOST_ARTEFACTS}/window-${look}.png)
    set_tests_properties(window_probe.ScreenshotOfThe_${look}_LookUnderXvfb PROPERTIES TIMEOUT 180)
endforeach()

# The whole window, pixel for pixel, against pictures of both looks taken under Xvfb: a change
# of look anywhere fails here. After a deliberate change, replace the picture with the window
# test's own output (the differing pixels are marked magenta in it, the rest is the new look:
# take a `shot` for the new reference).
foreach(look plain skinned)
    add_test(NAME window_probe.WholeWindowOfThe_${look}_LookIsTheReferencePicture
        COMMAND ${CMAKE_CURRENT_LIST_DIR}/with-xvfb.sh $<TARGET_FILE:window_probe>
                same ${look} ${CMAKE_CURRENT_LIST_DIR}/looks/window-${look}.png
                ${PINPOST_ARTEFACTS}/window-${look}-against-reference.png)
    set_tests_properties(window_probe.WholeWindowOfThe_${look}_LookIsTheReferencePicture
        PROPERTIES TIMEOUT 180)
endforeach()

# The skinned window started the way pinpostapp starts it (the font configuration loaded on a
# thread of its own meanwhile), pixel for pixel against the same picture.
add_test(NAME window_probe.StartedAsTheProgramTheSkinnedWindowIsTheReferencePicture
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/with-xvfb.sh $<TARGET_FILE:window_probe>
            same-started ${CMAKE_CURRENT_LIST_DIR}/looks/window-skinned.png
            ${PINPOST_ARTEFACTS}/window-started-against-reference.png)
set_tests_properties(window_probe.StartedAsTheProgramTheSkinnedWindowIsTheReferencePicture
    PROPERTIES TIMEOUT 180)

# Search in the real window through the real web client, against scripted loopback services.
add_executable(window_e2e_tests
    ${CMAKE_CURRENT_LIST_DIR}/WindowTestMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WindowEndToEndTest.cpp
)
target_link_libraries(window_e2e_tests PRIVATE pinpost_ui pinpost_late_libraries pinpost_test_support Qt6::Test GTest::gtest
                      pinpost_warnings)
gtest_discover_tests(window_e2e_tests NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120
    DISCOVERY_TIMEOUT 60)

# Start-up yardstick: the time to a shown window and the peak memory of window_probe's
# "startup" mode are measured against this program in the same run.
add_executable(minimal_window ${CMAKE_CURRENT_LIST_DIR}/MinimalWindow.cpp)
target_link_libraries(minimal_window PRIVATE Qt6::Widgets Qt6::Test)

# What the largest reverse page the web client takes costs the skinned window: entries, time
# and memory, printed for a person to read (run by hand; see the program's header).
add_executable(hostile_reverse_probe ${CMAKE_CURRENT_LIST_DIR}/HostileReverseProbe.cpp)
target_link_libraries(hostile_reverse_probe PRIVATE pinpost_ui pinpost_test_support Qt6::Test
                      pinpost_warnings)
set_target_properties(hostile_reverse_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PINPOST_PROBE_DIR})
add_dependencies(hostile_reverse_probe window_probe) # the skin in Data beside it
