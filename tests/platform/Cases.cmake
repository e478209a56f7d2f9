# The platform cases shared by the Linux build (tests/platform) and the Windows build (tests/windows):
# <name>:<source in tests/platform>, and the support they link, built with the including build's
# compiler. Set-up goes through the Windows API in both.
set(VERIDOCK_PLATFORM_CASES
    uninstall_search:UninstallSearchTest
    program_folders:ProgramFolderTest
    machine_facts:MachineFactsTest
    cert_stores:CertStoreTest
    downloads:DownloadTest
    signatures:SignatureTest
    staging_folder:StagingFolderTest)
set(veridock_platform_cases_dir ${CMAKE_CURRENT_LIST_DIR})

# veridock_platform_cases_library(<extra sources>...): the library veridock_platform_cases.
function(veridock_platform_cases_library)
    add_library(veridock_platform_cases STATIC
        ${veridock_platform_cases_dir}/PlatformCase.cpp ${veridock_platform_cases_dir}/PlatformCase.h
        ${veridock_platform_cases_dir}/TrustedFileServer.cpp ${veridock_platform_cases_dir}/TrustedFileServer.h
        ${PROJECT_SOURCE_DIR}/tests/support/PlatformServices.cpp ${PROJECT_SOURCE_DIR}/tests/support/PlatformServices.h
        ${ARGN})
    target_include_directories(veridock_platform_cases PUBLIC ${PROJECT_SOURCE_DIR}/tests)
    # The signature cases expect what the build was given: no key (development) or the test key.
    if(VERIDOCK_CONFIG_KEYS)
        target_compile_definitions(veridock_platform_cases PUBLIC VERIDOCK_CONFIG_KEYS_BUILT_IN=1)
    else()
        target_compile_definitions(veridock_platform_cases PUBLIC VERIDOCK_CONFIG_KEYS_BUILT_IN=0)
    endif()
    include(VeridockEmbed)
    file(GLOB cert_fixtures ${PROJECT_SOURCE_DIR}/tests/fixtures/certs/*.der)
    veridock_embed_files(veridock_platform_cases EmbeddedCertFixture ${cert_fixtures})
endfunction()

# veridock_platform_case_parts(<case> <name out> <source out>)
function(veridock_platform_case_parts test_case name_var source_var)
    string(REPLACE ":" ";" parts ${test_case})
    list(GET parts 0 name)
    list(GET parts 1 source)
    set(${name_var} ${name} PARENT_SCOPE)
    set(${source_var} ${veridock_platform_cases_dir}/${source}.cpp PARENT_SCOPE)
endfunction()
