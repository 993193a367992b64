# Text orientation: the stage that asks the page-analysis library which way
# a page's text runs.
target_sources(rasto_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TextImageDirection.cpp)
target_link_libraries(rasto_core PUBLIC platform_pageanalysis)
target_link_libraries(RastoQXT72 PRIVATE platform_pageanalysis)

qx_add_gtest(orientation_stage_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/TextImageDirectionTests.cpp
    LIBS rasto_core)
