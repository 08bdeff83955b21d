# Tests of the application object, the failure display and the program's start and end.
add_executable(application_tests
    ApplicationTestMain.cpp
    ApplicationErrorTest.cpp
    ApplicationTitleTest.cpp
    BoxAnswerer.cpp
    BoxAnswerer.h
    FailedLookupTest.cpp
    FailureBoxTest.cpp
    FontConfigLoadTest.cpp
    ProgramProcessTest.cpp
    TApplicationTest.cpp
    WithoutWindowTest.cpp
)
set_target_properties(application_tests PROPERTIES AUTOMOC ON)
target_link_libraries(application_tests PRIVATE pinpost_ui pinpost_test_support pinpost_warnings
                      Qt6::Test GTest::gtest)
# The failure box is checked over the window in the shipped skin, read from the source tree.
target_compile_definitions(application_tests PRIVATE PINPOST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
# The test program draws off screen by itself when no platform is named, listing included.
gtest_discover_tests(application_tests NO_PRETTY_VALUES
                     PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen DISCOVERY_TIMEOUT 60)
# The program run as a process, in its test-only builds (app/CMakeLists.txt).
target_compile_definitions(application_tests PRIVATE
    PINPOST_AUTOCLOSE_PROGRAM="$<TARGET_FILE:pinpostapp_autoclose>"
    PINPOST_FAILSTART_PROGRAM="$<TARGET_FILE:pinpostapp_failstart>")
add_dependencies(application_tests pinpostapp_autoclose pinpostapp_failstart)

# What cmake --install puts on the desktop.
add_test(NAME application_install_layout
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
                 -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/install-layout
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/InstallLayout.cmake)
# The real pinpostapp, run without a display.
target_compile_definitions(application_tests PRIVATE
    PINPOST_APP_PROGRAM="$<TARGET_FILE:pinpostapp>" PINPOST_VERSION="${PROJECT_VERSION}")
add_dependencies(application_tests pinpostapp)

# The order pinpostapp names its libraries in, which the loader searches for every symbol.
add_test(NAME pinpostapp_names_qt_and_libc_before_its_own_libraries
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/needed-order.sh $<TARGET_FILE:pinpostapp>)

# pinpostapp opens c-ares, PCRE2, libjpeg, libpng and zlib on first use, not at start.
add_test(NAME pinpostapp_opens_its_c_libraries_on_first_use
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/late-libraries.sh $<TARGET_FILE:pinpostapp>)
