# The data-source framework: entry point, operation table and states, the
# capability model, the exported access functions and the window interface;
# and the module QXT72.ds that the data source manager loads.

# The identity strings of the data source (Manufacturer 32, ProductFamily 20
# and ProductName 19 characters).
set(QXT72_DS_MANUFACTURER "Kelvar Devices Imaging Co., Ltd." CACHE STRING "Manufacturer in the data source's identity")
set(QXT72_DS_PRODUCT_FAMILY "Kelvar QX-T72 Driver" CACHE STRING "Product family in the data source's identity")
set(QXT72_DS_PRODUCT_NAME "Kelvar QX-T72 TWAIN" CACHE STRING "Product name in the data source's identity")

target_sources(qxds_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AccessFunctions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CapArray.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CapEnum.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CapOneValue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CapPool.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CapRange.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Capability.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DSWindowRegistry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataSource.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataSourceCapOps.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataSourceNotify.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataSourceTriplets.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataSourceXfers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FixedPoint.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GeneralCapabilities.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ItemValue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ModelDataSource.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ModuleContext.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NativeContainer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NotificationHandler.cpp)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/DataSource.cpp PROPERTIES COMPILE_DEFINITIONS
    "QXT72_DS_MANUFACTURER=\"${QXT72_DS_MANUFACTURER}\";QXT72_DS_PRODUCT_FAMILY=\"${QXT72_DS_PRODUCT_FAMILY}\";QXT72_DS_PRODUCT_NAME=\"${QXT72_DS_PRODUCT_NAME}\"")
target_link_libraries(qxds_core PUBLIC platform_twain platform_foundation ${CMAKE_DL_LIBS})
# Only what is marked for export leaves the module.
set_target_properties(qxds_core PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

add_library(QXT72 MODULE ${CMAKE_CURRENT_LIST_DIR}/DSEntry.cpp)
target_link_libraries(QXT72 PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,qxds_core>")
set_target_properties(QXT72 PROPERTIES
    PREFIX ""
    SUFFIX ".ds"
    LIBRARY_OUTPUT_DIRECTORY "${QXT72_DS_OUTPUT_DIR}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
qx_export_list(QXT72 ${CMAKE_CURRENT_LIST_DIR}/QXT72.exports OBJECTS_OF qxds_core QXT72)
install(TARGETS QXT72 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/twain)

if(QXT72_BUILD_TESTS)
    include(${CMAKE_CURRENT_LIST_DIR}/tests/entry_tests.cmake)
endif()
