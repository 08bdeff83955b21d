# The nginx the benchmark runs against is started the way the client's tests start it.
add_executable(web_bench web/WebBench.cpp ${PROJECT_SOURCE_DIR}/tests/support/LocalNginx.cpp)
target_include_directories(web_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(web_bench PRIVATE pinpost_lookup pinpost_warnings)
