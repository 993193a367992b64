# Accuracy of the four-point detection on generated one-sided pages whose
# corners are known (a report program, not a timed benchmark).
qx_add_bench(accuracy_detect4points
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/accuracy_detect4points.cpp
    LIBS rasto_core qxsim)
