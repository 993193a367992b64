// The complete window after a job: a title, and for each output (or once
// for the job) a row with the output's label and a link to where its files
// went, rows closed up from the top.  It closes itself 5 s after it was
// shown or after the pointer last moved over it, and then also lets an
// application that was started hidden by the scanner button quit.  Main
// thread only.
#pragma once

#include "app/foundation/JobModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class KdFlatWindow;
class KdOpenLinkTextField;

namespace pgw {

class OutputPlugins;

inline constexpr int32_t kTagCompleteClose = 7000;
inline constexpr int32_t kTagCompleteTitle = 7001;
// Row n (0, 1, 2): label 7002 + 2n, link 7003 + 2n.
inline constexpr int32_t kTagCompleteFirstLabel = 7002;
inline constexpr int32_t kCompleteRowCount = 3;
// The gap between closed-up rows, in points.
inline constexpr double kCompleteRowGap = 8;
// Seconds without pointer movement before the window closes itself.
inline constexpr double kCompleteAutoCloseDelay = 5.0;

class CompleteWindowCntlr {
public:
    struct Options {
        KdFlatWindow* window = nullptr;
        // The loaded output plug-ins; none: no plug-in gives a link.
        std::function<std::shared_ptr<OutputPlugins>()> plugins;
        // The application was started hidden by the scanner button.
        std::function<bool()> isAutoCloseApp;
        // Quits such an application when the main screen is up and no modal window is.
        std::function<void()> terminateByAutoClose;
        // The window closed: the finished job's copy (and its plug-in settings) can go.
        std::function<void()> didClose;
        // Opens an output's folder in the file browser; none: the desktop's.
        std::function<void(const std::string&)> openFolder;
    };

    explicit CompleteWindowCntlr(Options options);
    ~CompleteWindowCntlr();
    CompleteWindowCntlr(const CompleteWindowCntlr&) = delete;
    CompleteWindowCntlr& operator=(const CompleteWindowCntlr&) = delete;

    // Lays the window's controls out: close button, title, three rows.
    static void build(KdFlatWindow* window);

    // Fills the window from the finished job and shows it (none: the title only).
    void startCompleteWindowByPerform(const std::shared_ptr<JobModel>& finished);
    void startCompleteWindow();
    void endCompleteWindow();
    bool isShown() const { return isShown_; }
    std::shared_ptr<JobModel> finishedJob() const { return finished_; }

    // The pointer moved over the flat window whose content view is `object`
    // (none: the complete window): restarts the close timer.
    void mouseMovedInFlatWindowContentViewDidChange(const void* object);
    // The close button or a link was clicked.
    void actionFromCompleteWindow(int32_t tag);

    // The text of an output's link: the plug-in's link label, or the
    // folder of its first file; none when it gives no link.
    std::optional<std::string> linkText(const OutputModel& output) const;

private:
    KdOpenLinkTextField* link(int row) const;
    void closeUpRows();

    Options options_;
    std::shared_ptr<JobModel> finished_;
    bool isShown_ = false;
};

} // namespace pgw
