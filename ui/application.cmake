# The application object, the failure display and the last-resort box.
target_sources(pinpost_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ApplicationError.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ApplicationError.h
    ${CMAKE_CURRENT_LIST_DIR}/ApplicationTitle.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ApplicationTitle.h
    ${CMAKE_CURRENT_LIST_DIR}/FailureBox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FailureBox.h
    ${CMAKE_CURRENT_LIST_DIR}/FontConfigLoad.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FontConfigLoad.h
    ${CMAKE_CURRENT_LIST_DIR}/ProgramStart.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProgramStart.h
    ${CMAKE_CURRENT_LIST_DIR}/TApplication.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TApplication.h
    ${CMAKE_CURRENT_LIST_DIR}/WithoutWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WithoutWindow.h
)
# The version --version prints; on this one source so that a new version rebuilds only it.
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/WithoutWindow.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS PINPOST_VERSION="${PROJECT_VERSION}")
# dladdr, for the code location the last-resort box names.
target_link_libraries(pinpost_ui PRIVATE ${CMAKE_DL_LIBS})
# fontconfig, loaded on a thread of its own at start-up (FontConfigLoad). Qt Gui loads the
# library anyway; naming it costs the loader nothing more.
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET GLOBAL fontconfig)
target_link_libraries(pinpost_ui PRIVATE PkgConfig::FONTCONFIG)
