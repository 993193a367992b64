# Binarisation of an A4 gray page by each of our kinds, beside OpenCV's
# threshold (with packing to 1 bit) and adaptiveThreshold when OpenCV is there.
qx_add_bench(bench_binarize
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_binarize.cpp
    LIBS rasto_core)
if(TARGET bench_binarize AND OpenCV_FOUND)
    target_link_libraries(bench_binarize PRIVATE ${OpenCV_LIBS})
    target_include_directories(bench_binarize PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_compile_definitions(bench_binarize PRIVATE QX_BENCH_OPENCV=1)
endif()
