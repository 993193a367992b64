// Error diffusion (kind 1): each pixel's error goes to six neighbours on this
// line and the next; the error rows carry over from band to band.
#pragma once

#include "filters/KdiIp/cbfunc.h"

#include <vector>

class CBFuncED : public CBFunc {
public:
    CBFuncED();

    using CBFunc::Line;
    using CBFunc::Start;
    void Line() override;
    int Start(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFUNCINFO* info) override;

    // Pixels the rows hold.
    int32_t Capacity() const { return m_capacity; }

private:
    // Fresh zeroed rows for at least width pixels.
    void ResetRows(int32_t width);

    // Two spare entries before pixel 0 and two after the last pixel.
    std::vector<int32_t> m_error;
    // Two spare entries after the last pixel.
    std::vector<int32_t> m_current;
    int32_t m_capacity = 0;
};
