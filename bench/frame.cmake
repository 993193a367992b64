# JPEG coding of whole pages through the image class beside direct libjpeg calls.
qx_add_bench(bench_jpeg
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_jpeg.cpp
    LIBS rasto_core JPEG::JPEG)
