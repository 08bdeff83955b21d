# The main window, its look, the skin and the pictures compiled into the program.
target_sources(pinpost_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Assets.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Assets.h
    ${CMAKE_CURRENT_LIST_DIR}/Fonts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Fonts.h
    ${CMAKE_CURRENT_LIST_DIR}/ProgramIcon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProgramIcon.h
    ${CMAKE_CURRENT_LIST_DIR}/SkinManager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SkinManager.h
    ${CMAKE_CURRENT_LIST_DIR}/SkinStyle.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SkinStyle.h
    ${CMAKE_CURRENT_LIST_DIR}/TForm1.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TForm1.h
    ${CMAKE_CURRENT_LIST_DIR}/TextListModel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TextListModel.h
    ${CMAKE_CURRENT_LIST_DIR}/TsListBox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TsListBox.h
    ${CMAKE_CURRENT_LIST_DIR}/TsStatusBar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TsStatusBar.h
    ${CMAKE_CURRENT_LIST_DIR}/assets.qrc
)
target_link_libraries(pinpost_ui PUBLIC pinpost_skin)

# The skin packer and the packed "matrix" skin in the Data folder beside pinpostapp.
include(${PROJECT_SOURCE_DIR}/tools/CMakeLists.txt)
