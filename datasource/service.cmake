# The scanner's data source beyond the image path: its alerts and their
# string table, the pass-through service codes and device events, and the
# exported button status.
target_sources(qxds_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Alerts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ButtonStatus.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KelvQXDSAlerts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KelvQXDSService.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LocalizedStrings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NullDSWindow.cpp)

# The alert texts ship beside the module with the paper table.
set(QXT72_DS_STRING_TABLE ${CMAKE_CURRENT_LIST_DIR}/resources/Localizable.strings)
configure_file(${QXT72_DS_STRING_TABLE} ${QXT72_DS_OUTPUT_DIR}/QXT72.resources/Localizable.strings COPYONLY)
install(FILES ${QXT72_DS_STRING_TABLE} DESTINATION ${CMAKE_INSTALL_LIBDIR}/twain/QXT72.resources)

if(QXT72_BUILD_TESTS)
    qx_add_gtest(ds_service_tests
        SOURCES
            ${CMAKE_CURRENT_LIST_DIR}/tests/AlertsTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/SourceAlertsTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/PassThruTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/ButtonStatusTest.cpp
        LIBS qxds_core)
    if(TARGET ds_service_tests)
        target_compile_definitions(ds_service_tests PRIVATE
            QXT72_RESOURCES_DIR="${CMAKE_CURRENT_LIST_DIR}/resources"
            QXT72_PAPER_TABLE_DIR="${CMAKE_CURRENT_LIST_DIR}/resources")
    endif()
endif()
