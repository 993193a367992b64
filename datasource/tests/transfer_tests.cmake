# Tests of the transfers and the client quirks, in process against generated
# pages; and the module of generated pages that twscan's tests load.
qx_add_gtest(ds_transfer_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TransferTest.cpp
    LIBS qxds_core)

set(QXT72_TEST_DS_OUTPUT_DIR "${CMAKE_BINARY_DIR}/lib/twain-test" CACHE INTERNAL "")
add_library(QXT72TestPages MODULE
    ${CMAKE_CURRENT_LIST_DIR}/TestPageModule.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../DSEntry.cpp)
target_link_libraries(QXT72TestPages PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,qxds_core>")
target_include_directories(QXT72TestPages PRIVATE ${CMAKE_CURRENT_LIST_DIR})
set_target_properties(QXT72TestPages PROPERTIES
    PREFIX ""
    SUFFIX ".ds"
    LIBRARY_OUTPUT_DIRECTORY "${QXT72_TEST_DS_OUTPUT_DIR}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
