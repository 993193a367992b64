// The progress window while a job scans, writes, hands off or edits: its
// two lines, the spinner and the cancel button, shown as a modal child of
// the main window in the screen's bottom-right corner.  Texts arrive only
// while a scan or output state is current.  Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class KdAnimationImageView;
class KdFlatWindow;
class KdWindow;
class QWidget;

namespace pgw {

inline constexpr int32_t kTagProcWinStateText = 6000;
inline constexpr int32_t kTagProcWinInfoText = 6001;
inline constexpr int32_t kTagProcWinCancelButton = 6002;

class ProcessWindowCntlr {
public:
    struct Parts {
        KdFlatWindow* window = nullptr;
        KdAnimationImageView* spinner = nullptr;
        KdWindow* mainWindow = nullptr;
        // The view whose frame change brings the scan screen's layout up to date.
        QWidget* previewScrollView = nullptr;
        // The job state now.
        std::function<int32_t()> appState;
    };

    explicit ProcessWindowCntlr(Parts parts);

    // Lays the window's controls out: spinner, the two lines, the cancel button.
    static void build(KdFlatWindow* window);

    void startProcWindow();
    void endProcWindow();
    bool isShown() const { return isShown_; }

    // Replaces the texts that are given, in a scan or output state only.
    void setStateInfoStrForProcWin(const std::optional<std::string>& state,
                                   const std::optional<std::string>& info);
    std::string stateStr() const;
    std::string infoStr() const;
    void setCancelButton(const std::string& title, bool enabled);
    void animatesProcWinOnMain(bool animate);

private:
    Parts parts_;
    bool isShown_ = false;
};

} // namespace pgw
