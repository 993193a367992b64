# Resolution conversion (plain and moire-reducing), colour-gap correction,
# shadow removal, colour saturation and sRGB conversion.
target_sources(rasto_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Bicubic.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ResolutionConvertNormal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ResolutionStretch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ResolutionHalving.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/ReduceMoireFilter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ResolutionConvertWithReduceMoire.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SRGBConversion.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/ColorSaturation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ColorSaturate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/RemoveShadow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RmvShadow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/colorgaptable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KdiIp/kdicolorgap.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ColorGapCorrect.cpp
)

qx_add_gtest(resolution_filter_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/tests/ResolutionTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/MoireTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/SrgbTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/SaturationTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/ShadowTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/ColourGapTests.cpp
    LIBS rasto_core)
