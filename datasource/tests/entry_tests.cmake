# Tests of the data-source framework.
qx_add_gtest(ds_capability_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/CapabilityTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/AccessFunctionsTest.cpp
    LIBS qxds_core)

qx_add_gtest(ds_entry_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/DataSourceTest.cpp
    LIBS qxds_core)

# The module through the manager; the module is built first.
qx_add_gtest(ds_manager_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ManagerEndToEndTest.cpp
    LIBS twaindsm platform_twain qxds_core ${CMAKE_DL_LIBS}
    ENV "TWAIN_DS_PATH=${QXT72_DS_OUTPUT_DIR}" "QXT72_SIMULATOR=1")
if(TARGET ds_manager_tests)
    add_dependencies(ds_manager_tests QXT72)
endif()

# Every export of the module under failing allocations.
qx_add_gtest(ds_export_walk_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/EntryPointsTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/../DSEntry.cpp
    LIBS qxds_core qx_failing_new)
if(TARGET ds_export_walk_tests)
    target_compile_definitions(ds_export_walk_tests PRIVATE
        QXT72_EXPORT_LIST="${CMAKE_CURRENT_LIST_DIR}/../QXT72.exports")
endif()
