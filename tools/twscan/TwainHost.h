// A TWAIN application in a few calls: opens the data source manager, lists
// and opens a data source, reads and sets capabilities, enables the source
// without its user interface and ends the session.  Every failure comes back
// as a message that names the step and the condition code.
#pragma once

#include "twain/Twain.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace twscan {

// A page taken by memory strips: rows top to bottom as the source packs them.
struct MemoryPage {
    TW_IMAGEINFO info{};
    uint32_t bytesPerRow = 0;
    std::vector<uint8_t> rows;
};

class TwainHost {
public:
    TwainHost();
    // Closes whatever is still open, in TWAIN order.
    ~TwainHost();
    TwainHost(const TwainHost&) = delete;
    TwainHost& operator=(const TwainHost&) = delete;

    bool OpenManager(std::string* error);
    std::vector<TW_IDENTITY> Sources();
    // An empty name opens the default source.
    bool OpenSource(const std::string& productName, std::string* error);
    const TW_IDENTITY& Source() const { return mSource; }

    bool GetCapability(TW_UINT16 id, std::string* text, std::string* error);
    bool SetCapability(TW_UINT16 id, const std::string& value, std::string* error);
    // The source has a scanner behind it (CAP_DEVICEONLINE).
    bool HasScanner();
    // The ids of CAP_SUPPORTEDCAPS; empty when the source does not answer it.
    std::vector<TW_UINT16> SupportedCapabilities();
    // CAP_XFERCOUNT: the pages the application wants, -1 for all of them.
    int TransferCount();
    // The condition code behind the last failure.
    TW_UINT16 LastConditionCode() const { return mLastCondition; }
    // Enables without the source's window; the source then announces a page.
    bool EnableWithoutUI(std::string* error);
    // Enables with the source's window; the source announces a page when the
    // user starts a scan, or asks to be closed.
    bool EnableWithUI(std::string* error);
    // Runs the host's loop (the source's timers) until the source has sent
    // one of msgs since the enable, for at most `seconds`; whether it did.
    bool WaitForMessage(std::initializer_list<TW_UINT16> msgs, double seconds);
    // Messages the source sent through the callback, oldest first.
    const std::vector<TW_UINT16>& Messages() const { return mMessages; }
    // The source announced a page since the enable.
    bool Announced() const;
    // Alerts the source raised while this host ran, and the last one as a
    // line: the device code and its text.
    int AlertCount() const { return mAlertCount; }
    const std::string& LastAlert() const { return mLastAlert; }
    bool GetImageInfo(TW_IMAGEINFO* info, std::string* error);
    // The page by memory strips of the size the source prefers.
    bool TransferByMemory(MemoryPage* page, std::string* error);
    // The native transfer's bitmap: information header, palette and rows.
    bool TransferNative(std::vector<uint8_t>* dib, std::string* error);
    // The same bitmap read straight into a page.
    bool TransferNative(MemoryPage* page, std::string* error);
    // The source writes the page to path in the TWAIN file format.
    bool TransferFile(const std::string& path, uint16_t format, std::string* error);
    // Ends the page's transfer; *pending is the pages still to come.
    bool EndTransfer(int* pending, std::string* error);
    // Drops the announced pages, so the source can be disabled.
    bool ResetTransfers(std::string* error);
    bool Disable(std::string* error);
    bool CloseSource(std::string* error);
    void CloseManager();

    static std::string DescribeIdentity(const TW_IDENTITY& identity);

private:
    static TW_UINT16 Callback(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat,
                              TW_UINT16 msg, TW_MEMREF data);
    bool TakeNative(const std::function<bool(const uint8_t*, size_t)>& take, std::string* error);
    TW_UINT16 ToSource(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    bool GetContainer(TW_UINT16 id, TW_UINT16* conType, std::string* text, std::string* error);
    // The enumeration or range the source answers for id, as text; empty
    // when it answers one value or nothing.
    std::string AllowedValues(TW_UINT16 id);
    // "<what> failed: return code r, condition code c (name)".
    bool Fail(const std::string& what, TW_UINT16 rc, bool askSource, std::string* error);

    TW_IDENTITY mApp{};
    TW_IDENTITY mSource{};
    bool mManagerOpen = false;
    bool mSourceOpen = false;
    bool mEnabled = false;
    std::vector<TW_UINT16> mMessages;
    TW_UINT16 mLastCondition = TWCC_SUCCESS;
    int mAlertCount = 0;
    std::string mLastAlert;
};

} // namespace twscan
