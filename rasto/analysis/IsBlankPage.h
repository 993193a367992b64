// Pipeline stage "IsBlankPage": judges a finished page blank when its edge
// count stays within a threshold that grows with the user's skip level, so
// that the data source can drop it. Whole pages only.
#pragma once

#include "analysis/KdiIp/InkMarks.h"
#include "frame/WholePageStage.h"
#include "pipeline/StageFactory.h"

#include <cstdint>

namespace Kdi::Rasto {

class CIsBlankPage : public CWholePageStage {
public:
    // Resolution and addend pairs for the bit-and-edge variant, ended by (0, 0).
    static const double DEFAULTBLANKSKIPPLUS[20];

    CIsBlankPage();
    // Copies 20 doubles from table.
    CIsBlankPage(unsigned long option, const double* table, bool flag);

    const char* getName() const override { return "IsBlankPage"; }
    int IP(CImg& image) override;
    // Only a 24-byte record; clears the verdict.
    int setInfo(CImg& image, void* info) override;

    // The same verdict from the share of black runs (the bit-and-edge test)
    // in place of the edge count; 0, 2 or 3.
    int IsBlankPageForBin(CImg& image);

    // The darkest levels of the page as it was before it was binarised
    // (nullptr: none). A 1-bit page they cover is blank only when they hold
    // no ink either: binarisation drops a faint pencil line.
    void setGrayInk(const Analysis::InkCells* cells) { m_grayInk = cells; }

private:
    int IsBlankPageForGray(CImg& image);
    void writeVerdict(bool blank) const;

    tagISBLANKPAGESTAGEINFO m_info{};
    bool m_flag = false;
    double m_table[20] = {};
    uint32_t m_option = 257;
    const Analysis::InkCells* m_grayInk = nullptr;
};

} // namespace Kdi::Rasto
