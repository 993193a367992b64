# Band-wise filter interface and stage controller.
target_sources(rasto_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/IPBase.cpp)

qx_add_gtest(pipeline_ipbase_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/IPBaseTest.cpp
    LIBS rasto_core)
