# The Windows build (MinGW-w64, see mingw-w64.cmake). Without Qt: core, crypto, platform and the entry
# point, and the tests that run under Wine through CMAKE_CROSSCOMPILING_EMULATOR. With
# VERIDOCK_WINDOWS_QT naming a static Qt for MinGW (tools/windows/build-qt): the whole product,
# veridock.exe.
set(VERIDOCK_WINDOWS_QT "" CACHE PATH "A static Qt 5 built for MinGW-w64 (tools/windows/build-qt); empty: no Qt layers")

if(VERIDOCK_WINDOWS_QT)
    include(VeridockWindowsQt)
endif()
add_subdirectory(core)
add_subdirectory(crypto)
add_subdirectory(platform)
if(VERIDOCK_WINDOWS_QT)
    add_subdirectory(tools/cpverify)
    add_subdirectory(resources)
    add_subdirectory(qdependent)
    add_subdirectory(branch)
endif()
# The entry point's command-line hand-over; main itself needs Qt.
add_subdirectory(app)
if(VERIDOCK_WINDOWS_QT)
    add_subdirectory(bench/windows)
endif()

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
