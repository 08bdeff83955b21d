# The dnstap sensor's ingest into SQLite, beside the sqlite3 shell; fstrm_replay sends the stream.
if(TARGET pinpostd)
    pkg_check_modules(BENCH_FSTRM REQUIRED IMPORTED_TARGET libfstrm)
    find_package(SQLite3 REQUIRED)
    add_executable(dnstap_ingest_bench dnstap/IngestBench.cpp services/ProcessMemory.cpp
                   ${PROJECT_SOURCE_DIR}/tests/services/dnstap/DnstapBytes.cpp)
    target_include_directories(dnstap_ingest_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                               ${PROJECT_SOURCE_DIR}/tests/services/dnstap)
    target_compile_definitions(dnstap_ingest_bench PRIVATE PINPOSTD_PATH="$<TARGET_FILE:pinpostd>")
    target_link_libraries(dnstap_ingest_bench PRIVATE pinpost_test_support pinpostd_dnstap_messages
                          PkgConfig::BENCH_FSTRM SQLite::SQLite3 pinpost_warnings)
    add_dependencies(dnstap_ingest_bench pinpostd)
endif()
