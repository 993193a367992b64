# Whole-page turning stages of the model pipeline: deskew by four corners,
# quarter turns, the unusual feeding direction, and the folio join.
target_sources(rasto_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CorrectUnusualScanningDirection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PutImageOnSide.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Rotate90x.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SkewCorrection.cpp)

qx_add_gtest(geometry_turn_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/tests/Rotate90xTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/SkewCorrectionTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/UnusualDirectionTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/PutImageOnSideTests.cpp
    LIBS rasto_core)

# The turning stages as the scanner model's pipeline runs them.
qx_add_gtest(geometry_turn_pipeline_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/tests/GeometryScenes.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/TurnPipelineTests.cpp
    LIBS rasto_core qxsim)
if(TARGET geometry_turn_pipeline_tests)
    target_include_directories(geometry_turn_pipeline_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../pipeline/tests)
endif()
