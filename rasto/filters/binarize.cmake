# Binarisation: the binarisers behind the binarisation handles, and the
# gray-to-binary stage with the model's threshold tables.
target_sources(rasto_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/BinSimd.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/BinalizeHandle.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/cbfunc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/cbfunc_ed.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/cbfunc_color.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/cbfunc_median.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/cbfunc_double.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/cbfunc_blockinfo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/cbfunc_adaptregion.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/cbfunc_extractedge.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RastoQXTamrin/BinarizeTableBuilder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RastoQXTamrin/GrayToBinary.cpp
)

qx_add_gtest(binarize_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/tests/BinarizeFixture.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/BinarizeLineTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/BinarizeDoubleTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/BinarizeAdaptRegionTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/BinarizeHandleTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/BinarizeGrayToBinaryTest.cpp
    LIBS rasto_core)
