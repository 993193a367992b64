# Tests of the data-source framework.
qx_add_gtest(ds_capability_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/CapabilityTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/AccessFunctionsTest.cpp
    LIBS qxds_core)

qx_add_gtest(ds_entry_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/DataSourceTest.cpp
    LIBS qxds_core)
