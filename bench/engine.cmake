# The scan engine on a batch recorded from the simulated scanner and replayed,
# in black and white and in colour, beside the page pipeline alone on the same
# pages.
qx_add_bench(bench_engine
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_engine.cpp
    LIBS qxds_core)
target_include_directories(bench_engine PRIVATE ${CMAKE_SOURCE_DIR}/datasource/device)
