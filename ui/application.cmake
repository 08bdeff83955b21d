# The application object, the failure display and the last-resort box.
target_sources(pinpost_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ApplicationError.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ApplicationError.h
    ${CMAKE_CURRENT_LIST_DIR}/ApplicationTitle.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ApplicationTitle.h
    ${CMAKE_CURRENT_LIST_DIR}/FailureBox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FailureBox.h
    ${CMAKE_CURRENT_LIST_DIR}/ProgramStart.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProgramStart.h
    ${CMAKE_CURRENT_LIST_DIR}/TApplication.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TApplication.h
)
# dladdr, for the code location the last-resort box names.
target_link_libraries(pinpost_ui PRIVATE ${CMAKE_DL_LIBS})
