# Text orientation: accuracy and time per page of our detector beside the
# tesseract command line on the same generated pages (a report program).
find_package(Qt6 QUIET COMPONENTS Gui)
if(TARGET Qt6::Gui)
    qx_add_bench(accuracy_orientation
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/accuracy_orientation.cpp
        LIBS platform_pageanalysis qxsim Qt6::Gui)
endif()
