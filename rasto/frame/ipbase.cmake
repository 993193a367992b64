# Band-wise filter interface and stage controller.
target_sources(RastoQXT72 PRIVATE ${CMAKE_CURRENT_LIST_DIR}/IPBase.cpp)

qx_add_gtest(pipeline_ipbase_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/IPBaseTest.cpp
    LIBS RastoQXT72)
