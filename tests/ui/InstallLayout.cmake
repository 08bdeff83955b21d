# Installs the build into a fresh prefix, as a user without raised rights would, and checks what a
# desktop needs to launch the program and show its icon: the program, a valid desktop entry and
# both icon sizes in the icon theme.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P InstallLayout.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "install failed: ${result}")
endif()

foreach(path bin/pinpostapp share/applications/pinpost.desktop)
    if(NOT EXISTS ${PREFIX}/${path})
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()

file(READ ${PREFIX}/share/applications/pinpost.desktop entry)
# One key at a time: a list here would split "Network;" at its semicolon.
foreach(key Name=Pinpost Exec=pinpostapp Icon=pinpost)
    string(FIND "${entry}" "\n${key}\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "desktop entry lacks ${key}")
    endif()
endforeach()
string(FIND "${entry}" "\nCategories=Network;\n" at)
if(at EQUAL -1)
    message(FATAL_ERROR "desktop entry lacks Categories=Network;")
endif()
find_program(VALIDATE desktop-file-validate REQUIRED)
execute_process(COMMAND ${VALIDATE} ${PREFIX}/share/applications/pinpost.desktop
                RESULT_VARIABLE result OUTPUT_VARIABLE complaints ERROR_VARIABLE complaints)
if(NOT result EQUAL 0 OR NOT complaints STREQUAL "")
    message(FATAL_ERROR "desktop entry rejected: ${complaints}")
endif()

# Each icon is a PNG of its folder's size: width and height are the two big-endian words at
# offset 16 of the file.
foreach(size 16 32)
    set(icon ${PREFIX}/share/icons/hicolor/${size}x${size}/apps/pinpost.png)
    if(NOT EXISTS ${icon})
        message(FATAL_ERROR "icon not installed: ${size}x${size}")
    endif()
    file(READ ${icon} signature LIMIT 8 HEX)
    file(READ ${icon} dimensions OFFSET 16 LIMIT 8 HEX)
    math(EXPR expected "${size}" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${expected}" 2 -1 hex)
    string(LENGTH "${hex}" digits)
    math(EXPR pad "8 - ${digits}")
    string(REPEAT "0" ${pad} zeros)
    set(word "${zeros}${hex}")
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT dimensions STREQUAL "${word}${word}")
        message(FATAL_ERROR "icon ${size}x${size} is not a ${size}x${size} PNG: ${dimensions}")
    endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
