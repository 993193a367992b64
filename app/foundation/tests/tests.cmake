qx_add_gtest(pgw_foundation_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/TestEnvironment.cpp
        ${CMAKE_CURRENT_LIST_DIR}/UserDefaultsTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/LocalizationTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PanelModelTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/InputModelTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/OutputModelTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/JobModelTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/AppModelTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PrefsModelTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PageRecordsTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/MessagePanelTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/UtilitiesTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ProcessesTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/HelperFaultsTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ImportLegacyDataTest.cpp
    LIBS pgw_foundation)
if(QXT72_BUILD_TESTS)
    target_compile_definitions(pgw_foundation_tests PRIVATE PGW_SOURCE_RESOURCES="${PGW_RESOURCES}")
endif()
