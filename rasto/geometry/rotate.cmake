# Rotation by four corners and the text-slant measurement it can run first.
target_sources(rasto_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/DetectTextSlant.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/RotateImage.cpp)

qx_add_gtest(geometry_rotate_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/tests/RotateImageTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/TextSlantTests.cpp
    LIBS rasto_core)
