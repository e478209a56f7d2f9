# add_veridock_test(NAME name SOURCES a.cpp ... LIBS lib ... LABELS unit|integration|ui|e2e
#                   [TIMEOUT seconds] [ENV VAR=value ...] [RUN_SERIAL] [QT_APP | OWN_MAIN] [CORE_ONLY])
# QT_APP: the test's main creates a QApplication first; OWN_MAIN: the sources bring main. CORE_ONLY:
# of the test support only what a test of the core alone needs (folders, log records), so the test
# links nothing above the layers it names.
# Every test runs headless and quiet: offscreen Qt, a UTF-8 locale, a private runtime folder and an
# emulated machine of its own (created on first use), so no test touches the user's default machine.
find_package(GTest REQUIRED)

function(add_veridock_test)
    cmake_parse_arguments(T "RUN_SERIAL;QT_APP;OWN_MAIN;CORE_ONLY" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    if(T_CORE_ONLY)
        target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} veridock_testsupport_core GTest::gtest Threads::Threads)
    else()
        target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} veridock_testsupport GTest::gtest GTest::gmock Threads::Threads)
    endif()
    if(T_QT_APP)
        target_link_libraries(${T_NAME} PRIVATE veridock_qtestmain)
    elseif(NOT T_OWN_MAIN)
        target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main)
    endif()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set(runtime "${CMAKE_BINARY_DIR}/test-runtime")
    file(MAKE_DIRECTORY "${runtime}")
    file(CHMOD "${runtime}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    set_tests_properties(${T_NAME} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        LABELS "${T_LABELS}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8;XDG_RUNTIME_DIR=${runtime};VERIDOCK_MACHINE=${CMAKE_BINARY_DIR}/test-machines/${T_NAME};VERIDOCK_BUILD_DIR=${CMAKE_BINARY_DIR};VERIDOCK_SOURCE_DIR=${CMAKE_SOURCE_DIR};${T_ENV}")
    if(T_RUN_SERIAL)
        set_tests_properties(${T_NAME} PROPERTIES RUN_SERIAL TRUE)
    endif()
endfunction()
