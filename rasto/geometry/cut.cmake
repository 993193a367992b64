# Cut-offset, cut-out and auto-size stages of the model pipeline.
target_sources(rasto_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AutoSize.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CutOffset.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CutOut.cpp)

qx_add_gtest(geometry_cut_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/CutStagesTest.cpp
    LIBS rasto_core)
