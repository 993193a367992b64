# Cross-process lock shared by the data source and the button-status export.
target_sources(qxds_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ExclusiveLockObject.cpp)
target_link_libraries(qxds_core PUBLIC platform_foundation)

qx_add_gtest(lock_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ExclusiveLockObjectTest.cpp
    LIBS qxds_core)
