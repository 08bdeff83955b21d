add_executable(web_bench web/WebBench.cpp)
target_link_libraries(web_bench PRIVATE pinpost_lookup pinpost_warnings)
