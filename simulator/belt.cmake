# Sheets at a known place on the belt with their exact corners, for the
# page-finding tests and the accuracy report.
target_sources(qxsim PRIVATE ${CMAKE_CURRENT_LIST_DIR}/BeltScene.cpp)

qx_add_gtest(sim_belt_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/BeltSceneTest.cpp
    LIBS qxsim)
