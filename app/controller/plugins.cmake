# The plug-in host: finds, checks and loads the output plug-ins.
add_library(pgw_plugin_host STATIC
    ${CMAKE_CURRENT_LIST_DIR}/plugins/PluginBundle.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plugins/PluginHost.cpp)
target_link_libraries(pgw_plugin_host PUBLIC pgw_foundation PRIVATE ${CMAKE_DL_LIBS})

if(QXT72_BUILD_TESTS)
    # The scripted test plug-in, as a plug-in of this interface, of an older
    # one, and as a module that is no plug-in at all.
    foreach(variant current old foreign)
        add_library(pgw_test_plugin_${variant} MODULE ${CMAKE_CURRENT_LIST_DIR}/plugins/tests/TestPlugin.cpp)
        target_include_directories(pgw_test_plugin_${variant} PRIVATE ${PROJECT_SOURCE_DIR}
            $<TARGET_PROPERTY:platform_foundation,INTERFACE_INCLUDE_DIRECTORIES>)
        set_target_properties(pgw_test_plugin_${variant} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden)
    endforeach()
    target_compile_definitions(pgw_test_plugin_old PRIVATE TEST_PLUGIN_OLD)
    target_compile_definitions(pgw_test_plugin_foreign PRIVATE TEST_PLUGIN_FOREIGN)

    qx_add_gtest(pgw_plugin_host_tests
        SOURCES
            ${PROJECT_SOURCE_DIR}/app/foundation/tests/TestEnvironment.cpp
            ${CMAKE_CURRENT_LIST_DIR}/plugins/tests/PluginHostTest.cpp
        LIBS pgw_plugin_host)
    target_compile_definitions(pgw_plugin_host_tests PRIVATE
        PGW_SOURCE_RESOURCES="${PROJECT_SOURCE_DIR}/app/resources"
        TEST_PLUGIN_CURRENT="$<TARGET_FILE:pgw_test_plugin_current>"
        TEST_PLUGIN_OLD="$<TARGET_FILE:pgw_test_plugin_old>"
        TEST_PLUGIN_FOREIGN="$<TARGET_FILE:pgw_test_plugin_foreign>")
    add_dependencies(pgw_plugin_host_tests pgw_test_plugin_current pgw_test_plugin_old pgw_test_plugin_foreign)
endif()
