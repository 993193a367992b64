# The scanner's data source: its capabilities and their side effects, the
# stored record of their values, client recognition and the paper table
# that ships beside the module.
target_sources(qxds_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/BundleResources.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ClientApp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataSourcePreferences.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GeneralCapHandlers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KelvQXDS.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KelvQXDSCapData.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KelvQXDSHandlers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KelvQXDSPaper.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KelvQXDSTables.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KelvQXDSFinalFilter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KelvQXDSPageFlow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KelvQXDSScanParam.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KelvQXDSSession.cpp)

# The module's resources, beside it in the build tree and when installed.
set(QXT72_DS_RESOURCES ${CMAKE_CURRENT_LIST_DIR}/resources/QXPaperSize.plist)
foreach(resource IN LISTS QXT72_DS_RESOURCES)
    get_filename_component(name ${resource} NAME)
    configure_file(${resource} ${QXT72_DS_OUTPUT_DIR}/QXT72.resources/${name} COPYONLY)
endforeach()
install(FILES ${QXT72_DS_RESOURCES} DESTINATION ${CMAKE_INSTALL_LIBDIR}/twain/QXT72.resources)

if(QXT72_BUILD_TESTS)
    qx_add_gtest(ds_scanner_tests
        SOURCES
            ${CMAKE_CURRENT_LIST_DIR}/tests/ScannerCapabilitiesTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/CapDataTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/PreferencesTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/ClientAppTest.cpp
        LIBS qxds_core qx_hostile_plists)
    if(TARGET ds_scanner_tests)
        target_compile_definitions(ds_scanner_tests PRIVATE
            QXT72_PAPER_TABLE_DIR="${CMAKE_CURRENT_LIST_DIR}/resources")
    endif()
    # The scan session on the simulated scanner: whole batches and faults.
    qx_add_gtest(ds_session_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ScanSessionTest.cpp
        LIBS qxds_core)
    if(TARGET ds_session_tests)
        target_compile_definitions(ds_session_tests PRIVATE
            QXT72_PAPER_TABLE_DIR="${CMAKE_CURRENT_LIST_DIR}/resources")
    endif()
endif()
