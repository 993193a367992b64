# Two-sided scanner streams split and decoded by the raw-data collector,
# beside decoding the two one-sided streams directly with libjpeg.
qx_add_bench(bench_duplex
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_duplex.cpp
    LIBS rasto_core qxsim JPEG::JPEG)

# The whole page pipeline on a two-sided A4 colour stream, whole page and band
# by band, beside the plain decode of the same stream.
qx_add_bench(bench_pipeline
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_pipeline.cpp
    LIBS rasto_core qxsim)

# Deskew of an A4 page by 3 degrees and the quarter turns, beside OpenCV's
# warpAffine and rotate.
qx_add_bench(bench_deskew
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_deskew.cpp
    LIBS rasto_core)
if(TARGET bench_deskew AND OpenCV_FOUND)
    target_link_libraries(bench_deskew PRIVATE ${OpenCV_LIBS})
    target_include_directories(bench_deskew PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_compile_definitions(bench_deskew PRIVATE QX_BENCH_OPENCV)
endif()
