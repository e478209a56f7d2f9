# The Windows build (MinGW-w64, see mingw-w64.cmake): core, crypto, platform and the entry point, and the tests that
# run under Wine through CMAKE_CROSSCOMPILING_EMULATOR.
add_subdirectory(core)
add_subdirectory(crypto)
add_subdirectory(platform)
# The entry point's command-line hand-over; main itself needs Qt.
add_subdirectory(app)

if(VERIDOCK_BUILD_TESTS)
    enable_testing()
    # Debian's googletest package ships the sources; they are built with this toolchain.
    set(VERIDOCK_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${VERIDOCK_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    include(GoogleTest)
    # Listing a program's tests starts Wine; on a loaded machine that takes longer than the default 5 s.
    set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_TIMEOUT 60)
    add_subdirectory(tests/windows)
endif()
