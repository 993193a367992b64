# The TWAIN client: the manager wrapper, the capability push and pull, the
# device controller and the buffered memory transfer into raw page files
# (thumbnails through the line-streaming scaler of the output part).
add_library(pgw_twain_client STATIC
    ${CMAKE_CURRENT_LIST_DIR}/KD_TWAINHandler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KD_TWAINCommon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CapabilityTable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PgwDeviceCntlr.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PgwDeviceCntlrCAPs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PgwDeviceCntlrScan.cpp)
target_include_directories(pgw_twain_client PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pgw_twain_client PUBLIC pgw_foundation pgw_output platform_twain twaindsm platform_foundation)

if(QXT72_BUILD_TESTS)
    include(${CMAKE_CURRENT_LIST_DIR}/tests/twain_tests.cmake)
endif()
