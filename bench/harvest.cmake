# pinpostd harvest beside adnshost, through the same NSD.
if(TARGET pinpostd)
    add_executable(harvest_bench harvest/HarvestBench.cpp)
    target_compile_definitions(harvest_bench PRIVATE PINPOSTD_PATH="$<TARGET_FILE:pinpostd>")
    target_link_libraries(harvest_bench PRIVATE pinpost_test_support pinpost_warnings)
    add_dependencies(harvest_bench pinpostd)
endif()
