# A 20-page A4 300 dpi job through the page writers (bilevel multi-page TIFF
# G4, gray JPEG, colour PNG), beside libtiff, libjpeg and libpng called
# directly and beside tiffcp and cjpeg.
qx_add_bench(bench_writers SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_writers.cpp LIBS pgw_output)
