# The skin reader: Qt-free, so it builds here without the window.
find_package(ZLIB REQUIRED)
pinpost_add_fuzzer(fuzz_skin
    ${CMAKE_CURRENT_LIST_DIR}/fuzz_skin.cpp
    ${PROJECT_SOURCE_DIR}/ui/SkinReader.cpp
)
target_include_directories(fuzz_skin PRIVATE ${PROJECT_SOURCE_DIR}/ui ${PROJECT_SOURCE_DIR}/lookup)
target_link_libraries(fuzz_skin PRIVATE ZLIB::ZLIB)
