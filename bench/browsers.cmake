# The scan screen's page browser while a 200-page job arrives: GUI-thread
# time per arriving page, beside the transfer worker's thumbnail per page.
find_package(Qt6 6.4 QUIET COMPONENTS Widgets)
if(TARGET pagewick_browsers AND TARGET pgw_output)
    qx_add_bench(bench_browsers SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_browsers.cpp ${CMAKE_CURRENT_LIST_DIR}/QtBenchmarkMain.cpp
        LIBS pagewick_browsers pgw_output)
endif()
