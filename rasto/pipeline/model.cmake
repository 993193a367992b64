# The scanner model's page pipeline and the library's exported pipeline functions.
target_sources(rasto_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/RastoQXT72.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SpecialFilter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SpecialFilterStages.cpp)

# Raw streams come from the simulator's stream builder.
qx_add_gtest(pipeline_model_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/SpecialFilterTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/ExportedFunctionsTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/../frame/tests/ChildProcess.cpp
            ${CMAKE_CURRENT_LIST_DIR}/../frame/tests/FailingAlloc.cpp
            ${CMAKE_CURRENT_LIST_DIR}/../frame/tests/TempDir.cpp
    LIBS rasto_core qxsim qx_failing_new)
