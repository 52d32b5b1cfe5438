# Warnings for our own code only; third-party headers come in as system includes.
function(vardelo_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# A static engine library rooted at src/, so includes read "store/job_store.h". DEPENDS are the
# libraries its headers need (passed on to its users); PRIVATE_DEPENDS only its sources need.
function(vardelo_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
    if(NOT ARG_SOURCES)
        # A library whose sources have not been written yet still links.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src
                                                     ${PROJECT_BINARY_DIR}/generated)
        target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
        return()
    endif()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src
                                              ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
    vardelo_warnings(${name})
endfunction()

# A GoogleTest executable whose cases CTest lists one by one. SERVERS: its cases use the shared
# real test servers, so they take the servers' resource lock and CTest never runs two of them at
# once.
function(vardelo_gtest name)
    cmake_parse_arguments(ARG "SERVERS" "" "SOURCES;DEPENDS;LABELS" ${ARGN})
    set(lock "")
    if(ARG_SERVERS)
        # A stalled FTP exchange would otherwise wait out the 300 s reply time-out.
        set(lock RESOURCE_LOCK vardelo_test_servers TIMEOUT 120)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    vardelo_warnings(${name})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}."
                         PROPERTIES LABELS "${ARG_LABELS}" ${lock})
endfunction()
