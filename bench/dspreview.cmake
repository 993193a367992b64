# The data source's preview following a brightness drag: the GUI thread's
# longest block while the drag runs and the filter makes the new preview.
if(TARGET qxds_ui)
    qx_add_bench(bench_dspreview SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_dspreview.cpp ${CMAKE_CURRENT_LIST_DIR}/QtBenchmarkMain.cpp LIBS qxds_ui)
    if(TARGET bench_dspreview)
        target_include_directories(bench_dspreview PRIVATE ${PROJECT_SOURCE_DIR}/datasource/ui/palettes/gallery)
        target_compile_definitions(bench_dspreview PRIVATE QXDS_RESOURCES_DIR="${QXT72_DS_RESOURCES_DIR}"
            QX_BENCH_USES_DISPLAY)
    endif()
endif()
