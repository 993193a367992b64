// The bands of one page gathered by a stage controller, joined into the
// whole page at the last band.
#pragma once

#include "frame/Img.h"

#include <deque>
#include <memory>

namespace Kdi::Rasto {

class CImgList {
public:
    CImgList();
    CImgList(const CImgList&) = delete;
    CImgList& operator=(const CImgList&) = delete;
    ~CImgList();

    // The band's pixels move into the list; false (band untouched) when it
    // does not fit the page being gathered or memory is short.
    bool PushBack(CImg& band);
    // Joins all bands into page and empties the list; throws std::bad_alloc
    // when the page cannot be made.
    void SpliceAndPopAll(CImg& page);
    int PopAll();

    const Kdi::tagIMAGEINFO& info() const { return m_info; }
    std::size_t size() const { return m_listImg.size(); }

private:
    void resetInfo();

    std::deque<std::unique_ptr<CImg>> m_listImg;
    Kdi::tagIMAGEINFO m_info;
};

} // namespace Kdi::Rasto
