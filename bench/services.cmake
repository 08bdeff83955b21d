# pinpostd under load and attack, beside the nginx the tests start; wrk is the load generator.
if(TARGET pinpostd)
    add_executable(services_bench
        services/Attackers.cpp
        services/Crowds.cpp
        services/GoodClient.cpp
        services/ProcessMemory.cpp
        services/ServicesBench.cpp
        services/Wrk.cpp)
    target_compile_definitions(services_bench PRIVATE PINPOSTD_PATH="$<TARGET_FILE:pinpostd>")
    find_package(Threads REQUIRED)
    target_link_libraries(services_bench PRIVATE pinpost_lookup pinpost_test_support pinpost_warnings
                                         Threads::Threads)
    add_dependencies(services_bench pinpostd)
endif()
