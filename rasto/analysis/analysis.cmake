# Page analysis: what a page is (blank, its useful resolution, colour, gray or
# black-and-white) and where its content lies, with the stages that join the
# pipeline.
target_sources(rasto_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/AnalysisPage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/ExtractRGBElementFromColor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/CountEdge.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/InkMarks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/isblank.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/waku.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/DetectResolution.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/DetectColorResCon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/DetectColor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/DetectGray.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BlankSkipThresh.cpp
    ${CMAKE_CURRENT_LIST_DIR}/IsBlankPage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DetectRes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ColorOrGrayThresholdBuilder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DetectColorOrGray.cpp)

qx_add_gtest(analysis_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/tests/CountEdgeTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/BlankPageTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/IsBlankTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/WakuTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/DetectResolutionTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/DetectColorTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/DetectGrayTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/ColorOrGrayStageTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/VectorFormsTests.cpp
    LIBS rasto_core)

# Through the pipeline, on the simulator's rendered sheets.
qx_add_gtest(analysis_pipeline_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/AnalysisPipelineTests.cpp
    LIBS rasto_core qxsim)
