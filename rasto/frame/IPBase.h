// Band-wise filter interface of every pipeline stage, and the per-stage
// controller that passes bands through or gathers them into a whole page.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace Kdi::Rasto {

class CImg;
class CImgList;

// Results of every stage operation and of the pipeline.
inline constexpr int kIPDone = 0;
inline constexpr int kIPNotSupported = 1; // wrong image kind, or an operation the stage does not offer
inline constexpr int kIPBadParameter = 2; // missing or wrong-size settings record, refused image
inline constexpr int kIPOutOfMemory = 3;
inline constexpr int kIPWrongState = 4;    // band state outside 0..3, or wrong calibration step
inline constexpr int kIPSequenceError = 5; // settings that cannot be combined

// Band state of a stage call (same values as CNormalFilter::tagIMAGESTATE).
inline constexpr int kBandWhole = 0;
inline constexpr int kBandFirst = 1;
inline constexpr int kBandMiddle = 2;
inline constexpr int kBandLast = 3;

// Controller modes (any value not listed behaves as kModePassThrough).
inline constexpr int32_t kModePassThrough = 0;
// Pass through, and an empty last band still reaches the stage (3 does the same).
inline constexpr int32_t kModeFlushLast = 2;
// Gather the bands; the stage sees the whole page once, at the last band.
inline constexpr int32_t kModeCollect = 4;

class CIPBase {
public:
    virtual ~CIPBase() = default;

    virtual const char* getName() const = 0;
    virtual int IP(CImg& image) = 0;
    virtual int IPFirst(CImg& band) = 0;
    virtual int IPMiddle(CImg& band) = 0;
    virtual int IPLast(CImg& band) = 0;
    virtual int setInfo(CImg& image, void* info) = 0;
    virtual int setInfoFirst(CImg& band, void* info) = 0;
    virtual int setInfoMiddle(CImg& band, void* info) = 0;
    virtual int setInfoLast(CImg& band, void* info) = 0;

    // Settings call first; the operation runs only when the settings answered 0.
    int IPInterface(CImg& image, void* info);
    int IPFirstInterface(CImg& band, void* info);
    int IPMiddleInterface(CImg& band, void* info);
    int IPLastInterface(CImg& band, void* info);
};

template <class T> class CIPController;

// The run operations do not depend on the stage type, so they live here once;
// every CIPController<T> is one of these and can be driven through it.
template <> class CIPController<CIPBase> {
public:
    CIPController();
    ~CIPController();
    CIPController(const CIPController&) = delete;
    CIPController& operator=(const CIPController&) = delete;

    // Deletes the stage and discards gathered bands; nothing when no stage exists.
    void clear();

    bool hasStage() const { return m_stage != nullptr; }
    CIPBase* stage() const { return m_stage.get(); }
    // Replaces the stage (the old one is deleted) and sets the mode it runs in.
    void setStage(std::unique_ptr<CIPBase> stage, int32_t mode);

    int32_t mode() const { return m_mode; }
    void setMode(int32_t mode) { m_mode = mode; }
    bool first() const { return m_first; }
    void setFirst(bool first) { m_first = first; }
    CImgList& bands() { return *m_bands; }

    int IPComplete(CImg& image, void* info);
    int IPMiddle(CImg& band, void* info); // first (after setFirst(true)) or middle band
    int IPLast(CImg& band, void* info);

private:
    void discardBands();

    std::unique_ptr<CIPBase> m_stage;
    int32_t m_mode = kModePassThrough;
    bool m_first = true;
    std::unique_ptr<CImgList> m_bands;
};

template <class T> class CIPController : public CIPController<CIPBase> {
    static_assert(std::is_base_of_v<CIPBase, T>, "a stage derives from CIPBase");

public:
    T* stage() const { return static_cast<T*>(CIPController<CIPBase>::stage()); }

    // Creates the stage on first use with the given mode; throws std::bad_alloc
    // when memory is short (the pipeline answers kIPOutOfMemory).
    template <class... Args> T* ensureStage(int32_t mode, Args&&... args) {
        if (!hasStage())
            setStage(std::make_unique<T>(std::forward<Args>(args)...), mode);
        return stage();
    }
};

// One stage call for one band state: 0 whole page, 1 first band, 2 middle band,
// 3 last band, anything else kIPWrongState without calling the stage; a
// controller without a stage answers kIPNotSupported. Writes the log line
// "%30s.IP[%d] return %d" for every call.
int runStage(CIPController<CIPBase>& controller, CImg& image, void* info, int bandState);

} // namespace Kdi::Rasto
