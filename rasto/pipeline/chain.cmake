# Normal-filter chain, the pipeline's settings records and their dump, and
# the factories of the page-geometry and page-analysis stages.
target_sources(rasto_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/NormalFilter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NormalFilterInfo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StageFactory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QXTamrinLogger.cpp)

qx_add_gtest(pipeline_chain_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/NormalFilterTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/SettingsDumpTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/../frame/tests/ChildProcess.cpp
            ${CMAKE_CURRENT_LIST_DIR}/../frame/tests/FailingAlloc.cpp
            ${CMAKE_CURRENT_LIST_DIR}/../frame/tests/TempDir.cpp
    LIBS rasto_core qx_failing_new)
