# The web client's parsers. Their sources are compiled into each target so that the fuzzer's
# coverage instrumentation reaches them.
set(PINPOST_WEB_DIR ${PROJECT_SOURCE_DIR}/lookup/web)

pinpost_add_fuzzer(fuzz_response fuzz_response.cpp
    ${PINPOST_WEB_DIR}/ResponseReader.cpp ${PINPOST_WEB_DIR}/Charset.cpp
    ${PROJECT_SOURCE_DIR}/lookup/Utf8.cpp)
target_include_directories(fuzz_response PRIVATE ${PINPOST_WEB_DIR} ${PROJECT_SOURCE_DIR}/lookup)

pinpost_add_fuzzer(fuzz_cookie fuzz_cookie.cpp
    ${PINPOST_WEB_DIR}/Cookie.cpp ${PINPOST_WEB_DIR}/CookieStore.cpp
    ${PINPOST_WEB_DIR}/ResponseReader.cpp)
target_include_directories(fuzz_cookie PRIVATE ${PINPOST_WEB_DIR} ${PROJECT_SOURCE_DIR}/lookup)
