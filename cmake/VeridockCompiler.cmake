# Warnings and the optional sanitizer, applied to every target of the project.
if(MSVC)
    add_compile_options(/W4)
else()
    add_compile_options(-Wall -Wextra)
endif()

if(VERIDOCK_SANITIZE)
    if(NOT VERIDOCK_SANITIZE MATCHES "^(address|undefined|thread|address,undefined)$")
        message(FATAL_ERROR "VERIDOCK_SANITIZE must be address, undefined, address,undefined or thread")
    endif()
    add_compile_options(-fsanitize=${VERIDOCK_SANITIZE} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${VERIDOCK_SANITIZE})
    if(VERIDOCK_SANITIZE MATCHES "undefined")
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
endif()

# Fuzzing builds instrument everything for libFuzzer with the address and undefined-behaviour
# sanitizers; the fuzz executables add -fsanitize=fuzzer for libFuzzer's main.
if(VERIDOCK_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "VERIDOCK_FUZZ needs clang (CC=clang CXX=clang++)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
