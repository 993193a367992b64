# Scanner page streams (one-sided and two-sided JPEG).
target_sources(qxsim PRIVATE ${CMAKE_CURRENT_LIST_DIR}/JpegStreamBuilder.cpp)
