/*
 * Fills a small window with links to a finished job's results, shows it at the lower right, and
 * closes it once the pointer has been still over it for a while. The controls are found by tag, so
 * build() has to lay them out before a controller is constructed on the window.
 * startCompleteWindowByPerform() fills and closes up the rows, opens the window, then posts the
 * pointer-moved notification, whose handler starts the timers. Clicks and the close timer both
 * arrive at actionFromCompleteWindow() with a tag. isShown_ guards opening and closing against
 * being done twice.
 */
#include "CompleteWindowCntlr.h"

#include "app/controller/job/OutputPlugins.h"
#include "app/foundation/Localization.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "ui/Coordinates.h"
#include "ui/ViewTag.h"
#include "ui/WindowPlacement.h"

#include "KdButton.h"
#include "KdFlatWindow.h"
#include "KdOpenLinkTextField.h"
#include "KdStaticLabel.h"

namespace pgw {

namespace {

namespace ui = qx::ui;
using qx::foundation::RunLoop;
using qx::foundation::RunLoopMode;

// Keys of the two delayed performs the pointer restarts.
const char kClosePerform = 0;
// The addresses of these two constants identify the performs, not their values, so cancelling one
// leaves the other pending.
const char kAutoQuitPerform = 0;

// Label and link tags alternate, so the six controls fill one unbroken range, 7002 to 7007, which
// the hiding loop can walk.
int labelTag(int row) {
    return kTagCompleteFirstLabel + 2 * row;
}
int linkTag(int row) {
    return kTagCompleteFirstLabel + 2 * row + 1;
}

// Which origin a job copy came from: the first entry of kind 1 or 2.
bool isStartedFromJobPanel(const JobModel& job) {
    // Entries of other kinds are passed over: kinds 0, 2, 1 give true, kinds 1, 2 give false. A
    // job without a list, or without either kind, counts as not started from the panel.
    for (const PanelOrigin& origin : job.userInfoList.get().value_or(std::vector<PanelOrigin>{})) {
        if (origin.kind == 1 || origin.kind == 2) {
            return origin.kind == 2;
        }
    }
    return false;
}

// Cuts to the field's present width, so the field needs its geometry first. The caller puts the
// uncut text in the tool tip.
QString elided(const QWidget* field, const std::string& text) {
    return field->fontMetrics().elidedText(QString::fromStdString(text), Qt::ElideRight, field->width());
}

} // namespace

CompleteWindowCntlr::CompleteWindowCntlr(Options options) : options_(std::move(options)) {
    for (int row = 0; row < kCompleteRowCount; ++row) {
        if (KdOpenLinkTextField* field = link(row)) {
            // The tag is captured by value because the loop's row is gone by the time a link is
            // clicked.
            field->setAction(
                [this, tag = linkTag(row)](KdOpenLinkTextField*) { actionFromCompleteWindow(tag); });
        }
    }
    if (options_.window) {
        if (auto* close = qobject_cast<QAbstractButton*>(
                ui::itemInViewFromTag(options_.window->contentView(), kTagCompleteClose))) {
            QObject::connect(close, &QAbstractButton::clicked, close,
                             [this] { actionFromCompleteWindow(kTagCompleteClose); });
        }
    }
    // No sender is named here, so moves over other flat windows arrive too; the handler sorts them
    // out by window.
    qx::foundation::NotificationCenter::defaultCenter().addObserver(
        this, kMouseMovedInFlatWindowContentViewDidChange, nullptr,
        [this](const qx::foundation::Notification& n) {
            mouseMovedInFlatWindowContentViewDidChange(n.object.pointerValue());
        });
}

// The observer and both pending performs hold this object, so all three have to go with it. The
// window is not closed here and didClose is not called.
CompleteWindowCntlr::~CompleteWindowCntlr() {
    qx::foundation::NotificationCenter::defaultCenter().removeObserver(this);
    RunLoop::main().cancelPerforms(&kClosePerform);
    RunLoop::main().cancelPerforms(&kAutoQuitPerform);
}

void CompleteWindowCntlr::build(KdFlatWindow* window) {
    window->resize(380, 132);
    QWidget* content = window->contentView();
    auto* close = new KdButton(content, std::make_unique<KdImageButtonCell>(14));
    ui::setTag(close, kTagCompleteClose);
    close->setGeometry(352, 8, 20, 20);
    auto* title = new KdStaticLabel({}, content);
    ui::setTag(title, kTagCompleteTitle);
    title->setGeometry(16, 12, 320, 22);
    for (int row = 0; row < kCompleteRowCount; ++row) {
        // Rows start at 46, 72 and 98. The step of 26 is a row's height of 18 plus the gap of 8
        // that closeUpRows() keeps.
        const int y = 46 + row * 26;
        auto* label = new KdStaticLabel({}, content);
        ui::setTag(label, labelTag(row));
        label->setGeometry(16, y, 120, 18);
        auto* field = new KdOpenLinkTextField({}, content);
        ui::setTag(field, linkTag(row));
        field->setGeometry(140, y, 224, 18);
        QPalette p = field->palette();
        p.setColor(QPalette::WindowText, QColor(0, 0, 255));
        field->setPalette(p);
        QFont f = field->font();
        f.setUnderline(true);
        field->setFont(f);
    }
}

KdOpenLinkTextField* CompleteWindowCntlr::link(int row) const {
    if (!options_.window) {
        return nullptr;
    }
    return dynamic_cast<KdOpenLinkTextField*>(
        ui::itemInViewFromTag(options_.window->contentView(), linkTag(row)));
}

// An output with a valid plug-in and both IDs gets its text from the plug-in alone: if the plug-in
// is not loaded, reports an error, or has its link switched off or empty, there is no link, and
// the folder is not used instead.
std::optional<std::string> CompleteWindowCntlr::linkText(const OutputModel& output) const {
    const std::string pluginID = output.pluginID.get().value_or("");
    const std::string settingID = output.pluginGUID.get().value_or("");
    if (output.isValidPlugin() && !pluginID.empty() && !settingID.empty()) {
        // The local pointer keeps the plug-in collection alive while the raw plug-in pointer taken
        // from it is in use.
        const auto plugins = options_.plugins ? options_.plugins() : nullptr;
        plugin::KdPGWPlugin* p = plugins ? plugins->pluginObjectByID(pluginID) : nullptr;
        bool enabled = false;
        if (!p || p->isSupportLinkButton(settingID, &enabled) != 0 || !enabled) {
            return std::nullopt;
        }
        std::optional<std::string> label;
        if (p->copyLinkLable(settingID, &label) != 0 || !label || label->empty()) {
            return std::nullopt;
        }
        return label;
    }
    const auto files = output.writeFilePathArray.get();
    if (!files || files->empty()) {
        return std::nullopt;
    }
    const std::string& first = files->front();
    const size_t slash = first.rfind('/');
    if (slash == std::string::npos) {
        return std::nullopt;
    }
    // "/a/b/c.pdf" gives "/a/b". A file at the root gives "/", since cutting at position 0 would
    // leave an empty path; a bare file name has already returned none.
    return slash == 0 ? std::string("/") : first.substr(0, slash);
}

// May be called while the window is already up: the rows are refilled in place,
// startCompleteWindow() returns early, and the final post restarts the timers.
void CompleteWindowCntlr::startCompleteWindowByPerform(const std::shared_ptr<JobModel>& finished) {
    if (!options_.window) {
        return;
    }
    finished_ = finished;
    QWidget* content = options_.window->contentView();
    auto control = [content](int tag) { return ui::itemInViewFromTag(content, tag); };
    if (auto* title = qobject_cast<QLabel*>(control(kTagCompleteTitle))) {
        title->setText(QString::fromStdString(Localization::main()->localizedString("Comp_Title")));
    }
    // Everything is hidden first, so that no row of an earlier job stays and "not hidden"
    // afterwards means "filled from this job".
    for (int tag = labelTag(0); tag <= linkTag(kCompleteRowCount - 1); ++tag) {
        if (QWidget* w = control(tag)) {
            w->hide();
        }
    }
    if (finished) {
        const bool jobMode = isStartedFromJobPanel(*finished);
        const auto outputs = finished->jobOutputModel_List.get();
        auto setLabel = [&](int row, const std::string& title) {
            if (auto* l = qobject_cast<QLabel*>(control(labelTag(row)))) {
                l->setText(QString::fromStdString(title + " :"));
            }
        };
        if (jobMode) {
            setLabel(0, finished->dispTitle());
        }
        for (size_t i = 0; i < outputs.size(); ++i) {
            // Outputs beyond the third share the last row: with five outputs, numbers 2, 3 and 4
            // all map to row 2, and a later link replaces an earlier one.
            const int row = int(std::min<size_t>(i, kCompleteRowCount - 1));
            if (!outputs[i]) {
                continue;
            }
            if (!jobMode) {
                setLabel(row, outputs[i]->dispTitle());
            }
            const auto text = linkText(*outputs[i]);
            KdOpenLinkTextField* field = link(row);
            if (!text || !field) {
                continue;
            }
            control(labelTag(row))->show();
            field->setText(elided(field, *text));
            field->setToolTip(QString::fromStdString(*text));
            // The field carries its output, which actionFromCompleteWindow() reads back when the
            // link is clicked.
            field->setOutputModel(outputs[i]);
            field->show();
        }
        // A job started from the panel has one label for all its links. This has to follow the
        // loop, which shows a label beside each link: row 0's label stays if any row was filled,
        // even when row 0 itself has no link.
        if (jobMode) {
            bool any = false;
            for (int row = 0; row < kCompleteRowCount; ++row) {
                // isHidden() reports an explicit hide, so it works before the window opens, when
                // isVisible() would be false for each control.
                any = any || !control(labelTag(row))->isHidden();
            }
            control(labelTag(0))->setHidden(!any);
            control(labelTag(1))->hide();
            control(labelTag(2))->hide();
        }
        closeUpRows();
    }
    startCompleteWindow();
    // Sent without an object, which the handler takes to mean this window. This starts the 5
    // seconds even if the pointer never moves over it.
    qx::foundation::NotificationCenter::defaultCenter().post(kMouseMovedInFlatWindowContentViewDidChange);
}

// Shown rows move up into the places of the rows before them, 8 points
// apart (frames are y-up: the next row lies lower by its height and the gap).
void CompleteWindowCntlr::closeUpRows() {
    QWidget* content = options_.window->contentView();
    // Row 0's frames are the fixed starting point. This method moves row 0 only onto its own
    // place, so later fills begin from the same origin.
    const QPointF labelOrigin = ui::frameOf(ui::itemInViewFromTag(content, labelTag(0))).topLeft();
    const QPointF linkOrigin = ui::frameOf(ui::itemInViewFromTag(content, linkTag(0))).topLeft();
    std::optional<QRectF> prevLabel, prevLink;
    for (int row = 0; row < kCompleteRowCount; ++row) {
        QWidget* label = ui::itemInViewFromTag(content, labelTag(row));
        QWidget* field = ui::itemInViewFromTag(content, linkTag(row));
        // The link decides whether a row counts, not its label, because in job mode the labels of
        // rows 1 and 2 are hidden while their links may be shown.
        if (!label || !field || field->isHidden()) {
            continue;
        }
        QRectF l = ui::frameOf(label);
        QRectF k = ui::frameOf(field);
        if (!prevLabel) {
            l.moveTopLeft(labelOrigin);
            k.moveTopLeft(linkOrigin);
        } else {
            // For a label 18 high whose predecessor lies at y = 68, the new y is 68 - 18 - 8 = 42.
            l.moveTopLeft(QPointF(prevLabel->x(), prevLabel->y() - l.height() - kCompleteRowGap));
            k.moveTopLeft(QPointF(prevLink->x(), prevLink->y() - k.height() - kCompleteRowGap));
        }
        ui::setFrame(label, l);
        ui::setFrame(field, k);
        prevLabel = l;
        prevLink = k;
    }
}

void CompleteWindowCntlr::startCompleteWindow() {
    if (isShown_ || !options_.window) {
        return;
    }
    isShown_ = true;
    KdFlatWindow* w = options_.window;
    w->setWindowTitle(QString());
    w->setAlpha(kFlatWindowRestingAlpha);
    ui::windowPositionAdjustment(w, nullptr, ui::kAlignRight | ui::kAlignBottom);
    KdWindow::beginOpenWindow(w, true, {});
}

// Only a shown window gets past the check, so a click and the timer cannot both run didClose. The
// job is dropped and isShown_ cleared before the callback, which therefore sees a closed
// controller. The auto-quit perform stays pending: after a last movement at 0 s and a click on
// close at 2 s, it still runs at 5 s.
void CompleteWindowCntlr::endCompleteWindow() {
    if (!isShown_) {
        return;
    }
    KdWindow::endCloseWindow(options_.window);
    RunLoop::main().cancelPerforms(&kClosePerform);
    finished_.reset();
    isShown_ = false;
    if (options_.didClose) {
        options_.didClose();
    }
}

void CompleteWindowCntlr::mouseMovedInFlatWindowContentViewDidChange(const void* object) {
    // The cast needs the address of a QWidget, since a void pointer carries no type. Comparing
    // top-level windows lets any widget inside the window count.
    const QWidget* window = object ? static_cast<const QWidget*>(object)->window() : options_.window;
    if (!options_.window || window != options_.window) {
        return;
    }
    auto& loop = RunLoop::main();
    // Cancelling before scheduling makes each movement start the delay anew: movements at 0 s and
    // 3 s close the window at 8 s.
    loop.cancelPerforms(&kClosePerform);
    loop.performAfterDelay(
        &kClosePerform, kCompleteAutoCloseDelay, [this] { actionFromCompleteWindow(kTagCompleteClose); },
        RunLoopMode::Common);
    if (options_.isAutoCloseApp && options_.isAutoCloseApp()) {
        loop.cancelPerforms(&kAutoQuitPerform);
        loop.performAfterDelay(
            &kAutoQuitPerform, kCompleteAutoCloseDelay,
            [this] {
                if (options_.terminateByAutoClose) {
                    options_.terminateByAutoClose();
                }
            },
            RunLoopMode::Common);
    }
}

// A tag that matches no row, or a link that has no output, does nothing. Following a link leaves
// the window open.
void CompleteWindowCntlr::actionFromCompleteWindow(int32_t tag) {
    if (tag == kTagCompleteClose) {
        endCompleteWindow();
        return;
    }
    KdOpenLinkTextField* field = nullptr;
    for (int row = 0; row < kCompleteRowCount; ++row) {
        if (tag == linkTag(row)) {
            field = link(row);
        }
    }
    const auto output = field ? field->outputModel() : nullptr;
    if (!output) {
        return;
    }
    const std::string pluginID = output->pluginID.get().value_or("");
    const std::string settingID = output->pluginGUID.get().value_or("");
    // The same test as in linkText(), so past this block the text is a folder path and not a
    // plug-in's label.
    if (output->isValidPlugin() && !pluginID.empty() && !settingID.empty()) {
        const auto plugins = options_.plugins ? options_.plugins() : nullptr;
        if (plugin::KdPGWPlugin* p = plugins ? plugins->pluginObjectByID(pluginID) : nullptr) {
            // Asked again: the plug-in may have changed its mind since the window was filled.
            if (linkText(*output)) {
                p->clickedLinkLabel(settingID);
            }
        }
        return;
    }
    const auto folder = linkText(*output);
    if (!folder) {
        return;
    }
    if (options_.openFolder) {
        options_.openFolder(*folder);
    } else {
        PgwUtilsMethod::openLinkPath(*folder);
    }
}

} // namespace pgw
