# Tests of the TWAIN client against our manager and a scriptable data source.
add_library(pgw_fake_scanner_ds MODULE ${CMAKE_CURRENT_LIST_DIR}/FakeDataSource.cpp)
target_link_libraries(pgw_fake_scanner_ds PRIVATE twaindsm platform_twain)
target_compile_definitions(pgw_fake_scanner_ds PRIVATE
    FAKE_DS_MANUFACTURER="${QXT72_DS_MANUFACTURER}"
    FAKE_DS_PRODUCT_FAMILY="${QXT72_DS_PRODUCT_FAMILY}"
    FAKE_DS_PRODUCT_NAME="${QXT72_DS_PRODUCT_NAME}")
set_target_properties(pgw_fake_scanner_ds PROPERTIES PREFIX "" OUTPUT_NAME "FakeScanner" SUFFIX ".ds"
    CXX_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/fake_sources")

qx_add_gtest(pgw_twain_client_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/../../foundation/tests/TestEnvironment.cpp
        ${CMAKE_CURRENT_LIST_DIR}/TwainClientFixture.cpp
        ${CMAKE_CURRENT_LIST_DIR}/TwainWrapperTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CapabilityPushTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/DeviceCntlrTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/MemoryTransferTest.cpp
    LIBS pgw_twain_client ${CMAKE_DL_LIBS})
target_include_directories(pgw_twain_client_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}
    ${CMAKE_CURRENT_LIST_DIR}/../../foundation/tests)
target_compile_definitions(pgw_twain_client_tests PRIVATE
    PGW_SOURCE_RESOURCES="${PROJECT_SOURCE_DIR}/app/resources"
    FAKE_DS_FOLDER="${CMAKE_CURRENT_BINARY_DIR}/fake_sources"
    FAKE_DS_PATH="$<TARGET_FILE:pgw_fake_scanner_ds>")
add_dependencies(pgw_twain_client_tests pgw_fake_scanner_ds)
target_compile_definitions(pgw_twain_client_tests PRIVATE
    FAKE_DS_MANUFACTURER_TEXT="${QXT72_DS_MANUFACTURER}"
    FAKE_DS_PRODUCT_FAMILY_TEXT="${QXT72_DS_PRODUCT_FAMILY}"
    FAKE_DS_PRODUCT_NAME_TEXT="${QXT72_DS_PRODUCT_NAME}")
