# Tone and small colour stages, edge emphasis with its kernel family, and the
# bilevel clean-up stages with their kernels.
target_sources(rasto_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/GammaBuilderImp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GRC.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ColorChannelPass.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DropOutColor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EmphasisColor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EraseBackPage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ColorToGray.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Inverse.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/EdgeWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/EdgeWindowAvx2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/EdgeFunc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/EdgeFuncV3.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/EdgeFuncColorV3RGB.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/EdgeFuncColor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/EdgeFuncOld.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RastoQXTamrin/EmphasisEdge.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RastoQXTamrin/EmphasisEdgeParameters.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/CBinFilter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/EraseDot.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/save_bmp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BilevelStage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EPubFilter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BinIPFilter.cpp
)

# Chosen at run time only on processors that have AVX2.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/KdiIp/EdgeWindowAvx2.cpp PROPERTIES COMPILE_OPTIONS "-mavx2")

qx_add_gtest(tone_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/tests/ToneTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/ColourStageTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/EdgeEmphasisTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/EdgeFamilyTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/BilevelTests.cpp
    LIBS rasto_core)
