# Page analysis: the accuracy report on generated sheets (run by hand; it is
# not a timing benchmark) and the speed of the analysis stages beside the
# JPEG decode of the same page.
qx_add_bench(report_analysis_accuracy
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/analysis_accuracy.cpp
    LIBS rasto_core qxsim)
qx_add_bench(bench_analysis
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_analysis.cpp
    LIBS rasto_core qxsim)
