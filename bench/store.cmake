# The passive-DNS store at ten million rows, beside the sqlite3 shell, nginx and PostgreSQL.
if(TARGET pinpostd)
    find_package(ZLIB REQUIRED)
    add_executable(store_bench store/StoreBench.cpp services/Wrk.cpp)
    target_include_directories(store_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_definitions(store_bench PRIVATE PINPOSTD_PATH="$<TARGET_FILE:pinpostd>")
    target_link_libraries(store_bench PRIVATE pinpost_test_support pinpostd_store ZLIB::ZLIB
                                              pinpost_warnings)
    add_dependencies(store_bench pinpostd)
endif()
