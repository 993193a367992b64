# Finding the document on a scanned page: edge profiles, the one-sided size
# engine, the slant-and-size detection entry and its kind-13 detector.
target_sources(rasto_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/CornerTrim.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/DetectSlantAndSizeEx.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/DetectSlantAndSize_OneRadiateEx.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/DetectSlantAndSizeEx_OneRadiate2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/Img_calcedge.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/Img_detectsize.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/Img_detectsizeduplex.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/KdiDetectSlantAndSize.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/Img2_calcedge3.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/Img2_detectsize3.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/Img2_detectsizeduplex2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/Img2_shadowedge.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/Img2_sideedge.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/Img2_slant.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/OneRadiateBlackBack.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/OneRadiateCarrierSheet.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/OneRadiateDuplex.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/OneRadiateSimplex.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/PaperLevelEdges.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/slant_fnc.cpp)

# The pipeline's four-point detection stages.
target_sources(rasto_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Detect4Points.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Detect4PointsCall.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Detect4PointsDuplex.cpp)

qx_add_gtest(geometry_detect_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/tests/GeometryScenes.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/EdgeProfileTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/SimplexEngineTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/DuplexEngineTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/BlackBackgroundTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/CarrierSheetTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/DetectEntryTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/Detect4PointsTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/OlderEnginesTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/../frame/tests/ChildProcess.cpp
        ${CMAKE_CURRENT_LIST_DIR}/../frame/tests/TempDir.cpp
    LIBS rasto_core qxsim)
if(TARGET geometry_detect_tests)
    target_include_directories(geometry_detect_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../frame/tests)
endif()

# A page with four-point detection on through the scanner model's pipeline.
qx_add_gtest(geometry_detect_pipeline_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/tests/GeometryScenes.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/Detect4PointsPipelineTests.cpp
    LIBS rasto_core qxsim)
if(TARGET geometry_detect_pipeline_tests)
    target_include_directories(geometry_detect_pipeline_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../pipeline/tests)
endif()
