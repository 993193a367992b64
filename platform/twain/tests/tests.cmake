# Tests of the TWAIN layer: records, handles, Pascal strings, fixed point,
# and the data source manager against two small stand-in data sources.
qx_add_gtest(twain_records_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecordsTest.cpp
    LIBS platform_twain)

# Stand-in data sources in two folders, to check the search path and the
# routing of triplets and callbacks.
foreach(source IN ITEMS Alpha Beta)
    add_library(twain_fake_${source} MODULE ${CMAKE_CURRENT_LIST_DIR}/FakeSource.cpp)
    target_link_libraries(twain_fake_${source} PRIVATE twaindsm platform_twain)
    target_compile_definitions(twain_fake_${source} PRIVATE FAKE_SOURCE_NAME="${source}")
    set_target_properties(twain_fake_${source} PROPERTIES PREFIX "" OUTPUT_NAME "${source}" SUFFIX ".ds"
        LIBRARY_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/fake_${source}")
endforeach()
# A file that is not a data source, and one named like a data source that
# does not load: both are passed over.
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/fake_Alpha/notes.txt" "not a data source\n")
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/fake_Alpha/Broken.ds" "not a module\n")

qx_add_gtest(twain_dsm_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/DataSourceManagerTest.cpp
    LIBS twaindsm platform_twain
    ENV "TWAIN_DS_PATH=${CMAKE_CURRENT_BINARY_DIR}/fake_Beta:${CMAKE_CURRENT_BINARY_DIR}/missing:${CMAKE_CURRENT_BINARY_DIR}/fake_Alpha")
add_dependencies(twain_dsm_tests twain_fake_Alpha twain_fake_Beta)
