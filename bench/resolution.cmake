# Resolution conversion (plain and moire-reducing) of an A4 600 dpi colour
# page beside OpenCV's area resize, and shadow removal and colour saturation
# on an A4 300 dpi page.
qx_add_bench(bench_resolution
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_resolution.cpp
    LIBS rasto_core)
if(TARGET bench_resolution AND OpenCV_FOUND)
    target_link_libraries(bench_resolution PRIVATE ${OpenCV_LIBS})
    target_include_directories(bench_resolution PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_compile_definitions(bench_resolution PRIVATE QX_BENCH_OPENCV=1)
endif()
