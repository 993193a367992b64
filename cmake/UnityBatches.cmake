# Sources compiled on their own in batched builds (QXT72_UNITY): each shares
# a name at file scope (a helper, a constant, a fixture, a using-directive)
# with another file of a target it is compiled into. Paths from the source
# root; the property is set in every folder, since test programs compile
# sources of other folders.
set(qx_unity_alone
    rasto/filters/KdiIp/EraseDot.cpp
    rasto/filters/tests/ColourGapTests.cpp
    rasto/filters/tests/ShadowTests.cpp
    rasto/filters/tests/SrgbTests.cpp
    rasto/frame/tests/ImgFileTest.cpp
    rasto/frame/tests/ImgListTest.cpp
    rasto/frame/tests/ImgPdfTest.cpp
    rasto/frame/tests/JpegTest.cpp
    rasto/geometry/KdiIp/Img2_detectsize3.cpp
    rasto/geometry/KdiIp/Img2_detectsizeduplex2.cpp
    rasto/geometry/KdiIp/Img2_shadowedge.cpp
    rasto/geometry/KdiIp/Img2_sideedge.cpp
    rasto/geometry/KdiIp/Img_detectsize.cpp
    rasto/geometry/KdiIp/Img_detectsizeduplex.cpp
    rasto/geometry/KdiIp/OneRadiateCarrierSheet.cpp
    rasto/geometry/KdiIp/OneRadiateDuplex.cpp
    rasto/geometry/PutImageOnSide.cpp
    rasto/geometry/SkewCorrection.cpp
    rasto/geometry/tests/CarrierSheetTests.cpp
    rasto/geometry/tests/Detect4PointsTests.cpp
    rasto/geometry/tests/DetectEntryTests.cpp
    rasto/geometry/tests/DuplexEngineTests.cpp
    rasto/geometry/tests/EdgeProfileTests.cpp
    rasto/geometry/tests/GeometryScenes.cpp
    rasto/geometry/tests/OlderEnginesTests.cpp
    rasto/geometry/tests/SimplexEngineTests.cpp
    simulator/PageArtwork.cpp
    simulator/SheetRenderer.cpp
    tools/twscan/tests/TwscanPageFilesTest.cpp
    tools/twscan/tests/TwscanPagesTest.cpp
    tools/twscan/tests/TwscanScanTest.cpp
)

function(qx_all_folders folder out)
    get_property(subfolders DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
    set(all "${folder}")
    foreach(sub IN LISTS subfolders)
        qx_all_folders("${sub}" more)
        list(APPEND all ${more})
    endforeach()
    set(${out} ${all} PARENT_SCOPE)
endfunction()

if(QXT72_UNITY AND qx_unity_alone)
    qx_all_folders("${PROJECT_SOURCE_DIR}" qx_folders)
    list(TRANSFORM qx_unity_alone PREPEND "${PROJECT_SOURCE_DIR}/")
    set_source_files_properties(${qx_unity_alone} DIRECTORY ${qx_folders}
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endif()
