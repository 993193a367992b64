# Our pipeline with the data source's defaults, and in colour, beside the outside
# tools a user would chain instead (djpeg, unpaper, ImageMagick) and OpenCV
# programs, plain and tuned, on one generated two-sided stack: sides per second,
# start-up, peak memory, corner error.
qx_add_bench(compare_chains
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/compare_chains.cpp
    LIBS qxds_core qxsim)
if(TARGET compare_chains)
    target_include_directories(compare_chains PRIVATE ${CMAKE_SOURCE_DIR}/datasource/device)
    # The OpenCV chains are programs of their own, so that the others do not
    # load OpenCV's libraries.
    find_package(OpenCV QUIET COMPONENTS core imgproc imgcodecs)
    if(OpenCV_FOUND)
        qx_add_bench(compare_chains_opencv
            SOURCES ${CMAKE_CURRENT_LIST_DIR}/compare_chains_opencv.cpp
            LIBS opencv_core opencv_imgproc opencv_imgcodecs)
        target_include_directories(compare_chains_opencv PRIVATE ${OpenCV_INCLUDE_DIRS})
        qx_add_bench(compare_chains_opencv_tuned
            SOURCES ${CMAKE_CURRENT_LIST_DIR}/compare_chains_opencv_tuned.cpp
            LIBS opencv_core opencv_imgproc opencv_imgcodecs)
        target_include_directories(compare_chains_opencv_tuned PRIVATE ${OpenCV_INCLUDE_DIRS})
    endif()
endif()
