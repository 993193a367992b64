# The library's entry points under failing allocations: nothing they call
# may throw past them.
qx_add_gtest(rasto_entry_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/EntryPointsTest.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/frame/tests/FailingAlloc.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/geometry/tests/GeometryScenes.cpp
    LIBS rasto_core qxsim qx_failing_new)
if(TARGET rasto_entry_tests)
    target_include_directories(rasto_entry_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/frame/tests
        ${CMAKE_CURRENT_SOURCE_DIR}/pipeline/tests)
    target_compile_definitions(rasto_entry_tests PRIVATE
        RASTO_EXPORT_LIST="${CMAKE_CURRENT_SOURCE_DIR}/RastoQXT72.exports")
endif()
