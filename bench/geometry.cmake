# Accuracy of the four-point detection on generated one-sided pages whose
# corners are known (a report program, not a timed benchmark).
qx_add_bench(accuracy_detect4points
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/accuracy_detect4points.cpp
    LIBS rasto_core qxsim)
# The speed of finding one side's document, band by band.
qx_add_bench(bench_detect
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_detect.cpp
    LIBS rasto_core qxsim)
