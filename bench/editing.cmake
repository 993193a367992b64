# The page editor: the GUI thread's time per slider step on the preview's
# screen-sized copy of an A4 300 dpi page, beside the same step on the whole
# page, and the worker's operations on the whole page.
find_package(Qt6 6.4 QUIET COMPONENTS Widgets)
if(TARGET pagewick_editing)
    qx_add_bench(bench_editing SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_editing.cpp ${CMAKE_CURRENT_LIST_DIR}/QtBenchmarkMain.cpp LIBS pagewick_editing)
endif()
