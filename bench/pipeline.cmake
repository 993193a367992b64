# Two-sided scanner streams split and decoded by the raw-data collector,
# beside decoding the two one-sided streams directly with libjpeg.
qx_add_bench(bench_duplex
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_duplex.cpp
    LIBS rasto_core qxsim JPEG::JPEG)
