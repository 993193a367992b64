# twscan: its command line, and whole runs against the built data source.
qx_add_gtest(twscan_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/ScanOptionsTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/TwscanRunTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/TwscanPagesTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/TwscanScanTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/TwscanPageFilesTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/../ScanOptions.cpp
        ${CMAKE_CURRENT_LIST_DIR}/../CapabilityCatalog.cpp
    LIBS platform_twain)
if(TARGET twscan_tests)
    target_include_directories(twscan_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/.. ${PROJECT_SOURCE_DIR}/datasource)
    target_compile_definitions(twscan_tests PRIVATE
        TWSCAN_PATH="$<TARGET_FILE:twscan>"
        TWSCAN_DS_DIR="${QXT72_DS_OUTPUT_DIR}"
        TWSCAN_TEST_DS_DIR="${QXT72_TEST_DS_OUTPUT_DIR}")
    target_include_directories(twscan_tests PRIVATE ${PROJECT_SOURCE_DIR}/datasource/tests)
    target_link_libraries(twscan_tests PRIVATE qxds_core)
    add_dependencies(twscan_tests twscan QXT72 QXT72TestPages)
endif()
