# The simulated scanner's page streams.
qx_add_bench(bench_sim SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_sim.cpp LIBS qxsim)
target_include_directories(bench_sim PRIVATE ${CMAKE_SOURCE_DIR}/simulator)
