# How a page leaves the data source besides the memory strips: the native
# bitmap, TIFF, JPEG and picture files; and the client quirks that live
# while the window is up.
target_sources(qxds_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CaptureThreadPatch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataSourceImageXfers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DibImage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/JpegEncoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PictImage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QuitFilter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TiffEncoder.cpp)
target_link_libraries(qxds_core PUBLIC RastoQXT72 platform_imagecodec)

if(QXT72_BUILD_TESTS)
    include(${CMAKE_CURRENT_LIST_DIR}/tests/transfer_tests.cmake)
endif()
