# Our pipeline with the data source's defaults beside the outside tools a user
# would chain instead (djpeg, unpaper, ImageMagick) and an OpenCV program, on
# one generated two-sided stack: sides per second, peak memory, corner error.
qx_add_bench(compare_chains
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/compare_chains.cpp
    LIBS qxds_core qxsim)
if(TARGET compare_chains)
    target_include_directories(compare_chains PRIVATE ${CMAKE_SOURCE_DIR}/datasource/device)
    # The OpenCV chain is a program of its own, so that the others do not
    # load OpenCV's libraries.
    find_package(OpenCV QUIET COMPONENTS core imgproc imgcodecs)
    if(OpenCV_FOUND)
        qx_add_bench(compare_chains_opencv
            SOURCES ${CMAKE_CURRENT_LIST_DIR}/compare_chains_opencv.cpp
            LIBS opencv_core opencv_imgproc opencv_imgcodecs)
        target_include_directories(compare_chains_opencv PRIVATE ${OpenCV_INCLUDE_DIRS})
    endif()
endif()
