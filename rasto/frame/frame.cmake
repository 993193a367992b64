# Image frame: image record and class, image list, debug files, library log,
# in-memory JPEG coding, kernel-side image types.
target_sources(rasto_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/BmpFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CImageInfo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CImageInfoEdit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CImageInfoPtr.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CpuFeatures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Img.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ImgFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ImgJpg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ImgList.cpp
    ${CMAKE_CURRENT_LIST_DIR}/JpegCoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/JpegStreamHeader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIP.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LastError.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PixelBlock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RastoLog.cpp
)

qx_add_gtest(frame_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/tests/ChildProcess.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/FailingAlloc.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/TempDir.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/BlockPoolTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/ImgTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/ImgListTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/ImgFileTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/ImgPdfTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/JpegTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/KdiImageInfoTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/RastoLogTest.cpp
    LIBS rasto_core qx_failing_new
    THREADS "BlockPoolThreads.*")
