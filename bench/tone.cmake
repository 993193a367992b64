# Tone, colour dropout and edge emphasis on a generated A4 300 dpi page, beside
# OpenCV's filter2D and LUT when OpenCV is installed.
qx_add_bench(bench_tone SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_tone.cpp LIBS rasto_core)
if(QXT72_BUILD_BENCH AND OpenCV_FOUND)
    target_compile_definitions(bench_tone PRIVATE QX_BENCH_OPENCV=1)
    target_include_directories(bench_tone PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_link_libraries(bench_tone PRIVATE ${OpenCV_LIBS})
endif()
