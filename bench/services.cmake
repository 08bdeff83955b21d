# pinpostd under load and attack, beside the nginx the tests start; wrk is the load generator.
if(TARGET pinpostd)
    add_executable(services_bench
        services/Attackers.cpp
        services/GoodClient.cpp
        services/ProcessMemory.cpp
        services/ServicesBench.cpp
        services/Wrk.cpp
        ${PROJECT_SOURCE_DIR}/tests/support/ChildProcess.cpp
        ${PROJECT_SOURCE_DIR}/tests/support/LocalNginx.cpp)
    target_include_directories(services_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    target_compile_definitions(services_bench PRIVATE PINPOSTD_PATH="$<TARGET_FILE:pinpostd>")
    find_package(Threads REQUIRED)
    target_link_libraries(services_bench PRIVATE pinpost_lookup pinpost_warnings Threads::Threads)
    add_dependencies(services_bench pinpostd)
endif()
