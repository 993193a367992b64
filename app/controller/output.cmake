# Pages become files: the line-streaming scaler, the image encoders, the TIFF
# page library, the PDF, TIFF, JPEG and PNG writers, the page and written-file
# lists with the output naming, and the writer dispatch.

find_package(TIFF REQUIRED)
find_package(PNG REQUIRED)

# The TIFF page library: multi-page files joined in place with plain file I/O.
add_library(tifjoin STATIC ${CMAKE_CURRENT_LIST_DIR}/LibTIFF/main.cpp)
target_include_directories(tifjoin PUBLIC ${PROJECT_SOURCE_DIR})

add_library(pgw_output STATIC
    ${CMAKE_CURRENT_LIST_DIR}/LZ_Zoom/LZ_Zoom.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LZ_Zoom/LZ_ZoomBilinear.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ImageEncoders.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OutputFileWriters.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PageWriterDispatch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PdfOutputWriter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScanJobCopies.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScannedPageList.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WrittenFileList.cpp)
target_link_libraries(pgw_output PUBLIC pgw_foundation tifjoin platform_pageanalysis platform_imagecodec TIFF::TIFF JPEG::JPEG PNG::PNG
    Threads::Threads)

if(QXT72_BUILD_TESTS)
    qx_add_gtest(pgw_output_tests
        SOURCES
            ${CMAKE_CURRENT_LIST_DIR}/../foundation/tests/TestEnvironment.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/ImageFiles.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/LZ_ZoomTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/TifJoinTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/OutputFileWritersTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/WrittenFileListTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/ScannedPageListTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/PageWriterDispatchTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/PdfOutputWriterTest.cpp
        LIBS pgw_output)
    target_compile_definitions(pgw_output_tests PRIVATE PGW_SOURCE_RESOURCES="${PROJECT_SOURCE_DIR}/app/resources")
endif()
