# zu_library(NAME SOURCES ... [DEPS ...]): one static library per layer.
function(zu_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE zu_warnings)
endfunction()

# zu_executable(NAME SOURCES ... DEPS ... [DESCRIPTION text] [GUI]): a program with a version record.
function(zu_executable name)
    cmake_parse_arguments(ARG "GUI" "DESCRIPTION" "SOURCES;DEPS" ${ARGN})
    if(NOT ARG_DESCRIPTION)
        set(ARG_DESCRIPTION "${name}")
    endif()
    set(ZU_TARGET_NAME "${name}")
    set(ZU_TARGET_DESCRIPTION "${ARG_DESCRIPTION}")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/versionrecord.cpp.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${name}_versionrecord.cpp @ONLY)
    add_executable(${name} ${ARG_SOURCES} ${CMAKE_CURRENT_BINARY_DIR}/${name}_versionrecord.cpp)
    if(ARG_GUI AND WIN32)
        set_target_properties(${name} PROPERTIES WIN32_EXECUTABLE ON)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} zu_warnings)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
endfunction()

# zu_test(NAME SOURCES ... DEPS ...): a GoogleTest program; every test runs offscreen and never blocks.
function(zu_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} zu_testsupport GTest::gtest zu_warnings)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZU_SOURCE_DIR=${PROJECT_SOURCE_DIR};ZU_BIN_DIR=${PROJECT_BINARY_DIR}/bin"
                   TIMEOUT ${ARG_TIMEOUT})
endfunction()
