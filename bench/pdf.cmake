# A 20-page A4 300 dpi job (bilevel, gray, colour) written as PDF by the
# page-analysis library, without and with the text layer, beside img2pdf and
# Tesseract's own PDF output on the same pages.
find_package(Qt6 QUIET COMPONENTS Gui)
if(Qt6Gui_FOUND)
    qx_add_bench(bench_pdf SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_pdf.cpp LIBS platform_pageanalysis Qt6::Gui)
    if(TARGET bench_pdf)
        find_package(TIFF REQUIRED)
        target_link_libraries(bench_pdf PRIVATE TIFF::TIFF)
    endif()
endif()
