// Abstract base of the line-filter kernel objects.
#pragma once

#include "frame/KdiImageInfo.h"

class CKdiIP {
public:
    virtual ~CKdiIP() = default;
    // The base answers 1 (not supported).
    virtual int Start(tagKDIIMAGEINFO* src, tagKDIIMAGEINFO* dst, void* info);
    virtual void Line() {}
    virtual void Rect() {}
    virtual void Finish() {}
};
