# pinpost, the command-line lookup, on 10,000 targets against pinpostd, beside curl.
if(TARGET pinpost AND TARGET pinpostd)
    add_executable(cli_bench cli/CliBench.cpp services/ProcessMemory.cpp)
    target_compile_definitions(cli_bench PRIVATE
        PINPOST_CLI_PATH="$<TARGET_FILE:pinpost>"
        PINPOSTD_PATH="$<TARGET_FILE:pinpostd>"
        PINPOST_CURL="${PINPOST_CURL}")
    target_include_directories(cli_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/services)
    find_package(Threads REQUIRED)
    target_link_libraries(cli_bench PRIVATE pinpost_test_support pinpost_warnings Threads::Threads)
    add_dependencies(cli_bench pinpost pinpostd)
endif()
