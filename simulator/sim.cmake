# The simulated scanner: transport end, command set, feeder and sheet stacks.
target_sources(qxsim PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AnalysisArtwork.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CalibrationModel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PageArtwork.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SheetRenderer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SheetStack.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SimCommands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SimDeviceData.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SimFaultList.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SimPageFeed.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SimScanner.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SimWire.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WordArtwork.cpp)


qx_add_gtest(sim_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/tests/SimProtocolTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/SimFeederTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/SimSetupTest.cpp
    LIBS qxsim)

# The vendor name INQUIRY reports; a build that sets the driver's expected
# name as a cache setting hands it to the simulator too.
if(DEFINED QXT72_INQUIRY_VENDOR)
    target_compile_definitions(qxsim PRIVATE QXT72_INQUIRY_VENDOR="${QXT72_INQUIRY_VENDOR}")
endif()
