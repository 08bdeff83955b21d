# The main window, its look, the skin and the pictures compiled into the program.
target_sources(pinpost_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Assets.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Assets.h
    ${CMAKE_CURRENT_LIST_DIR}/Fonts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Fonts.h
    ${CMAKE_CURRENT_LIST_DIR}/GroupBoxFrame.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GroupBoxFrame.h
    ${CMAKE_CURRENT_LIST_DIR}/ProgramIcon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PixelImage.h
    ${CMAKE_CURRENT_LIST_DIR}/ProgramIcon.h
    ${CMAKE_CURRENT_LIST_DIR}/SkinManager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SkinManager.h
    ${CMAKE_CURRENT_LIST_DIR}/SkinPicture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SkinPicture.h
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

# The banner and the icon decoded at build time into pixel arrays, so that start-up decodes no
# picture of its own (assets.qrc keeps the files themselves).
set(PINPOST_PIXEL_IMAGES banner.jpg:kBannerPixels icon16.png:kIcon16Pixels icon32.png:kIcon32Pixels)
foreach(entry ${PINPOST_PIXEL_IMAGES})
    string(REPLACE ":" ";" parts ${entry})
    list(GET parts 0 picture)
    list(GET parts 1 variable)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/pixels/${variable}.cpp)
    add_custom_command(
        OUTPUT ${source}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/pixels
        COMMAND imagebytes ${variable} ${PROJECT_SOURCE_DIR}/assets/${picture} ${source}
        DEPENDS imagebytes ${PROJECT_SOURCE_DIR}/assets/${picture}
        COMMENT "Decoding ${picture} into pixels"
        VERBATIM)
    target_sources(pinpost_ui PRIVATE ${source})
endforeach()
