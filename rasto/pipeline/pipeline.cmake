# Raw-data arrangement, page making, shading stage and calibration arithmetic.
target_sources(rasto_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AdjustLight.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CollectArray.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CollectArrayForJpeg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DuplexJpegSplit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ExtendBitData12To16.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LightCurve.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MakePage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PlaneOrder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Shading.cpp)

qx_add_gtest(pipeline_calibration_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/AdjustLightTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/LightCurveTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/ShadingTest.cpp
    LIBS rasto_core)

# The two-sided streams come from the simulator's stream builder.
qx_add_gtest(pipeline_raw_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/RawArrangementTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/MakePageTest.cpp
    LIBS rasto_core qxsim)
