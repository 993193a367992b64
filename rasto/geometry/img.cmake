# Line-set image of the page-size detectors and the colour-gap kernel.
target_sources(rasto_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KdiIp/Img.cpp)

qx_add_gtest(resolution_lineset_img_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/LineSetImgTests.cpp
    LIBS rasto_core)
