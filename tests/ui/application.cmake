# Tests of the application object, the failure display and the program's start and end.
add_executable(application_tests
    ApplicationTestMain.cpp
    ApplicationErrorTest.cpp
    ApplicationTitleTest.cpp
    BoxAnswerer.cpp
    BoxAnswerer.h
    FailureBoxTest.cpp
    FullStopTest.cpp
    TApplicationTest.cpp
)
set_target_properties(application_tests PROPERTIES AUTOMOC ON)
target_link_libraries(application_tests PRIVATE pinpost_ui pinpost_warnings Qt6::Test GTest::gtest)
# The test program draws off screen by itself when no platform is named, listing included.
gtest_discover_tests(application_tests PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen
                     DISCOVERY_TIMEOUT 60)
