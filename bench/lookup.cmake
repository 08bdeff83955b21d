add_executable(pattern_bench lookup/PatternBench.cpp)
target_link_libraries(pattern_bench PRIVATE pinpost_lookup pinpost_warnings)
target_compile_definitions(pattern_bench PRIVATE
    PINPOST_PERL_EXTRACT="${CMAKE_CURRENT_SOURCE_DIR}/lookup/perl_extract.pl")
