#include "frame/ImgList.h"

#include "frame/ImgForOverwrite.h"
#include "frame/RastoLog.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace Kdi::Rasto {

CImgList::CImgList() : m_info{} {
    resetInfo();
}

CImgList::~CImgList() = default;

void CImgList::resetInfo() {
    m_info = Kdi::tagIMAGEINFO{};
    m_info.ulSize = Kdi::kImageInfoSize;
}

bool CImgList::PushBack(CImg& band) {
    if (band.isNull()) {
        return true;
    }
    const Kdi::tagIMAGEINFO& in = *static_cast<Kdi::tagIMAGEINFO*>(band);
    const bool first = m_listImg.empty();
    if (!first &&
        (in.lBps != m_info.lBps || in.lSpp != m_info.lSpp || in.lWidth != m_info.lWidth ||
         in.lSync != m_info.lSync || in.lXResolution != m_info.lXResolution ||
         in.lYResolution != m_info.lYResolution || (in.lSpp == 3 && in.ulRGBOrder != m_info.ulRGBOrder))) {
        return false;
    }
    // The sums must not outgrow their words, or the joined page would be cut.
    const int64_t height = int64_t(m_info.lHeight) + in.lHeight;
    const uint64_t size = uint64_t(m_info.tImageSize) + in.tImageSize;
    if (height > INT32_MAX || size > UINT32_MAX) {
        return false;
    }
    std::unique_ptr<CImg> holder(new (std::nothrow) CImg);
    if (!holder) {
        return false;
    }
    try {
        m_listImg.push_back(std::move(holder));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Only a stored band counts towards the page, and an empty list keeps
    // an empty description.
    if (first) {
        m_info.lXpos = in.lXpos;
        m_info.lYpos = in.lYpos;
        m_info.lWidth = in.lWidth;
        m_info.lSync = in.lSync;
        m_info.lBps = in.lBps;
        m_info.lSpp = in.lSpp;
        m_info.lXResolution = in.lXResolution;
        m_info.lYResolution = in.lYResolution;
        m_info.ulRGBOrder = in.ulRGBOrder;
    }
    m_listImg.back()->attachImg(band);
    m_info.lHeight = static_cast<int32_t>(height);
    m_info.tImageSize = static_cast<uint32_t>(size);
    return true;
}

void CImgList::SpliceAndPopAll(CImg& page) {
    if (m_listImg.empty()) {
        Kdi::KdiLogger::writeLog("CImgList::SpliceAndPopAll unexpected case. (m_listImg.size() == 0)");
        return;
    }
    if (m_listImg.size() == 1) {
        page.attachImg(*m_listImg.front());
        m_listImg.clear();
        return;
    }
    bool made;
    if (m_info.ulRGBOrder < Kdi::kOrderJpeg) {
        m_info.tImageSize = CImg::calcSize(m_info.lSync, m_info.lHeight, m_info.lSpp, m_info.ulRGBOrder);
        made = createImgForOverwrite(page, m_info);
    } else {
        made = createJpgForOverwrite(page, m_info.lWidth, m_info.lBps, m_info.lSpp, m_info.lXResolution,
                                     m_info.lYResolution, m_info.tImageSize);
    }
    if (!made || page.isNull()) {
        throw std::bad_alloc();
    }
    const Kdi::tagIMAGEINFO& out = *static_cast<Kdi::tagIMAGEINFO*>(page);
    uint32_t offset = 0;
    while (!m_listImg.empty()) {
        const Kdi::tagIMAGEINFO& part = *static_cast<Kdi::tagIMAGEINFO*>(*m_listImg.front());
        // A band whose record was rewritten to claim more than the page has
        // room for is cut at the page's end.
        const uint32_t room = out.tImageSize - offset;
        const uint32_t n = part.tImageSize < room ? part.tImageSize : room;
        std::memcpy(out.pImg + offset, part.pImg, n);
        offset += n;
        m_listImg.pop_front();
    }
    // Bands that hold less than they claimed leave the rest of the page clear.
    std::memset(out.pImg + offset, 0, out.tImageSize - offset);
}

int CImgList::PopAll() {
    m_listImg.clear();
    resetInfo();
    return 0;
}

} // namespace Kdi::Rasto
