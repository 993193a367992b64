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
