// Edge-emphasis kernels: line-buffered 3-line windows whose response is bent
// by a level table, behind the request record tagEDGEINFO and its handle functions.
#pragma once

#include "filters/KdiIp/EdgeSimdSteps.h"
#include "frame/KdiIP.h"
#include "frame/KdiImageInfo.h"

#include <climits>
#include <cstdint>
#include <vector>

// Request of the handle functions. The size word tells the form: 12 the old
// single-instance form (only the first three words exist), 16..43 the plain
// form, 44 and above the form that carries the six parameters.
struct tagEDGEINFO {
    uint32_t ulSize;
    uint32_t ulLevel;
    int32_t lLines;  // 0 before a page's first line; lines taken so far
    void* hEdgeFunc; // a selector before creation, then the kernel
    uint8_t bUseParameter;
    uint8_t reserved[3];
    int32_t lThreshold1;
    int32_t lNumerator1;
    int32_t lDenominator1;
    int32_t lThreshold2;
    int32_t lNumerator2;
    int32_t lDenominator2;
};

inline constexpr uint32_t kEdgeInfoOldSize = 12;
inline constexpr uint32_t kEdgeInfoPlainSize = 16;
inline constexpr uint32_t kEdgeInfoParamSize = 44;

// Selectors held in hEdgeFunc before a kernel exists.
inline constexpr uintptr_t kEdgeSelectorGray0 = 0;
inline constexpr uintptr_t kEdgeSelectorGray1 = 1;
inline constexpr uintptr_t kEdgeSelectorLineColor = 3;
inline constexpr uintptr_t kEdgeSelectorPixelColor = 5;

inline void* edgeSelector(uintptr_t selector) {
    return reinterpret_cast<void*>(selector);
}

// L(i) of a level table: i x n1 / d1 when scale x |i| > t1, else i x n2 / d2
// when scale x |i| > t2, else 0; then limited to -255..255 (or, for the
// clamp-first kernels, i is limited before the division).
struct EdgeLevelRule {
    int32_t threshold1;
    int32_t numerator1;
    int32_t denominator1;
    int32_t threshold2;
    int32_t numerator2;
    int32_t denominator2;
    int32_t conditionScale = 1;
    bool clampFirst = false;
    bool finalClamp = true;
};
// A threshold no response exceeds.
inline constexpr int32_t kEdgeNoStep = INT32_MAX;
// A threshold every response exceeds.
inline constexpr int32_t kEdgeAlways = -1;

int32_t edgeLevelValue(const EdgeLevelRule& rule, int32_t i);

bool edgeSimdSteps(const EdgeLevelRule& rule, EdgeSimdSteps& steps);

bool UseParameter(const tagEDGEINFO* info);

class CEdgeFunc : public CKdiIP, public tagEDGEINFO {
public:
    CEdgeFunc();
    ~CEdgeFunc() override;
    CEdgeFunc(const CEdgeFunc&) = delete;
    CEdgeFunc& operator=(const CEdgeFunc&) = delete;

    using CKdiIP::Finish;
    using CKdiIP::Start;
    // 1 when the kernel started, 0 when it could not.
    virtual int Start(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info);
    virtual void Finish(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info);
    virtual void Cont(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info);

    // Whether the images fit this kernel for a call with this request: 8-bit
    // lines of the width it works on, and room in dst for what the call writes
    // (extraLines beyond the source's).
    virtual bool Accepts(const tagKDIIMAGEINFO* dst, const tagKDIIMAGEINFO* src, int32_t extraLines,
                         const tagEDGEINFO& request) const;
    // Lines the kernel holds back at this moment (0 or 1).
    virtual int32_t HeldLines() const { return 0; }
};

// Whether src (when given) and dst fit a kernel call: 8-bit lines of
// expectedSamples samples (any when 0) inside their blocks, and dst room for the
// source's lines plus extraLines (when lines come in or heldLines > 0).
bool edgeLinesFit(const tagKDIIMAGEINFO* dst, const tagKDIIMAGEINFO* src, int32_t extraLines,
                  int32_t heldLines, int32_t expectedSamples);

// True when p is a kernel that CreateEdgeFuncHandle made and that still lives.
bool EdgeFuncIsLive(const void* p);
// Marks a kernel as handed out as a handle; false when that needed memory
// that was not there (the kernel is then not a handle).
bool EdgeFuncHandOut(const CEdgeFunc* kernel);
// Takes p out of the handed-out kernels; true when it was one (only then may
// the caller delete it).
bool EdgeFuncTakeBack(const void* p);

// Copy-through kernel: every line passes unchanged and nothing is held.
class CEdgeFuncGray : public CEdgeFunc {
public:
    CEdgeFuncGray() = default;
    ~CEdgeFuncGray() override;

    using CEdgeFunc::Finish;
    using CEdgeFunc::Start;
    int Start(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info) override;
    void Finish(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info) override;
    void Cont(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info) override;
    bool Accepts(const tagKDIIMAGEINFO* dst, const tagKDIIMAGEINFO* src, int32_t extraLines,
                 const tagEDGEINFO& request) const override;
    int32_t HeldLines() const override { return m_bHolding ? 1 : 0; }

    virtual void NewBuffer(unsigned char* buffer, int32_t lineSize);
    virtual int32_t DelayLineNum() const;
    virtual int32_t UseLineBuffer() const { return 0; }
    virtual void SetInfo(const tagEDGEINFO* info);
    virtual bool MakeLevelTable() { return true; }
    // Each takes one input line of width pixels; 1 when an output line was written.
    virtual int LineStart1(unsigned char* out, const unsigned char* in, int32_t width);
    virtual int LineStart2(unsigned char* out, const unsigned char* in, int32_t width);
    virtual int LineCont(unsigned char* out, const unsigned char* in, int32_t width);
    virtual int LineFinish(unsigned char* out, const unsigned char* in, int32_t width);

    void Init();
    unsigned char* GetBuffer(int32_t size);
    bool IsUseLineBuffer() const { return UseLineBuffer() != 0; }

protected:
    // Samples of one line the line operations work on (set at the first line).
    int32_t m_lSamples = 0;

    unsigned char* m_pNext = nullptr;
    unsigned char* m_pCur = nullptr;
    unsigned char* m_pPrev = nullptr;
    std::vector<int32_t> m_levelAlloc;
    int32_t* m_pLevel = nullptr; // entry for response 0
    std::vector<unsigned char> m_lineBuffer;
    bool m_bHolding = false;   // m_pCur holds a line not yet written
    bool m_bHaveAbove = false; // m_pPrev holds the line above it

private:
    void takeLines(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info, int32_t from,
                   int32_t outFrom);
};

// Kernels of the 3-line window: the output trails the input by one line.
class CEdgeFuncOn : public CEdgeFuncGray {
public:
    CEdgeFuncOn();
    explicit CEdgeFuncOn(const EdgeLevelRule& rule);

    int32_t UseLineBuffer() const override { return 3; }
    bool MakeLevelTable() override;
    int LineStart1(unsigned char* out, const unsigned char* in, int32_t width) override;
    int LineStart2(unsigned char* out, const unsigned char* in, int32_t width) override;
    int LineCont(unsigned char* out, const unsigned char* in, int32_t width) override;
    int LineFinish(unsigned char* out, const unsigned char* in, int32_t width) override;

protected:
    // One output line from the line above (may be null), the held line and the
    // line below (may be null).
    virtual void WindowRow(unsigned char* out, const unsigned char* above, const unsigned char* cur,
                           const unsigned char* below) const;
    // Half-width of the level table (entries -range..range-1).
    virtual int32_t LevelRange() const { return 1024; }

    EdgeLevelRule m_rule;
    EdgeSimdSteps m_simd{};
    bool m_bSimd = false;

private:
    int takeAndWrite(unsigned char* out, const unsigned char* in);
};

// 5 by 3 gray window with a level table of -4096..4095.
class CEdgeFuncMS : public CEdgeFuncOn {
public:
    explicit CEdgeFuncMS(const EdgeLevelRule& rule) : CEdgeFuncOn(rule) {}

protected:
    void WindowRow(unsigned char* out, const unsigned char* above, const unsigned char* cur,
                   const unsigned char* below) const override;
    int32_t LevelRange() const override { return 4096; }
};

// 3 by 3 window over pixel-order colour lines, each channel on its own.
class CEdgeFuncColorRGB : public CEdgeFuncOn {
public:
    CEdgeFuncColorRGB() = default;
    explicit CEdgeFuncColorRGB(const EdgeLevelRule& rule) : CEdgeFuncOn(rule) {}

protected:
    void WindowRow(unsigned char* out, const unsigned char* above, const unsigned char* cur,
                   const unsigned char* below) const override;
};

// Colour window with the response reversed, so a positive table smooths.
class CEdgeFuncColorRGBAve : public CEdgeFuncOn {
public:
    CEdgeFuncColorRGBAve();
    explicit CEdgeFuncColorRGBAve(const EdgeLevelRule& rule) : CEdgeFuncOn(rule) {}

protected:
    void WindowRow(unsigned char* out, const unsigned char* above, const unsigned char* cur,
                   const unsigned char* below) const override;
};

// Version-3 kernels: the level table comes from the request's six parameters.
class CEdgeFuncV3 : public CEdgeFuncOn {
public:
    explicit CEdgeFuncV3(const tagEDGEINFO& info);
};

class CEdgeFuncColorV3RGB : public CEdgeFuncColorRGB {
public:
    explicit CEdgeFuncColorV3RGB(const tagEDGEINFO& info);
};

// The level rule of a version-3 request (the defaults when a denominator is 0).
EdgeLevelRule edgeV3Rule(const tagEDGEINFO& info);

// Line-order colour: one plane kernel per colour plane, chosen by level 1..5.
class CEdgeFuncColor : public CEdgeFunc {
public:
    CEdgeFuncColor() = default;
    ~CEdgeFuncColor() override;

    using CEdgeFunc::Finish;
    using CEdgeFunc::Start;
    int Start(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info) override;
    void Finish(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info) override;
    void Cont(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info) override;
    bool Accepts(const tagKDIIMAGEINFO* dst, const tagKDIIMAGEINFO* src, int32_t extraLines,
                 const tagEDGEINFO& request) const override;
    int32_t HeldLines() const override;

private:
    enum class Op { Start, Cont, Finish };
    bool createPlanes(uint32_t level);
    void releasePlanes();
    int runPlanes(Op op, tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info);

    CEdgeFuncGray* m_planes[3] = {nullptr, nullptr, nullptr};
};

// The plane view p (0..2) of a line-order colour image: one sample per
// pixel, lines three planes apart; a missing image gives an empty view.
tagKDIIMAGEINFO KDIIMAGEINFO_Color2Gray(const tagKDIIMAGEINFO* info, int plane);

// Lines [first, first + count) of an image description.
tagKDIIMAGEINFO GetBand(const tagKDIIMAGEINFO& info, int32_t first, int32_t count);

// Handle functions. Each but the first two clears the last-error word first.
// None throws: memory running out gives -1 (or no kernel) and the
// last-error word 8.
void* CreateEdgeFuncHandle(tagEDGEINFO* info);
void ReleaseEdgeFuncHandle(tagEDGEINFO* info);
int EdgeFuncStartEx(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info);
int EdgeFuncContEx(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info);
int EdgeFuncFinishEx(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info);
int EdgeFuncEx(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info);
