/*
 * Runs the edit column beside the preview, with its three folding groups for tones, straightening
 * and trimming, and rotation. Opening a group keeps the shown picture and thumbnail as starting
 * copies and creates an edit model. The tone controls write to that model and a short timer
 * renders from the copies, while straightening and trimming act on the preview at once. Applying
 * an edit hands the model to a detached thread, whose host carries window work back to the main
 * thread. When the run ends, the starting copies are dropped before the preview is rebuilt, and
 * the open group starts again on the new picture.
 */
#include "EditImageCntlr.h"

#include "app/controller/editing/EditControlRules.h"
#include "app/foundation/ErrorKey.h"
#include "app/uikit/KD_FTextField.h"
#include "app/uikit/KdButton.h"
#include "app/uikit/KdSegmentedControl.h"
#include "app/uikit/KdSlider.h"

#include "PanelIBCell.h"
#include "foundation/NotificationCenter.h"
#include "ui/Animator.h"
#include "ui/Image.h"
#include "ui/ViewTag.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <map>
#include <thread>

namespace pgw {

namespace {

// The position in this array is the group number used throughout: 0 for tones, 1 for straightening
// and trimming, 2 for rotation. kContentHeights, kNames and groups_ must keep the same order.
constexpr int kTagToggle[3] = {4100, 4200, 4300};
constexpr int kTagShowHideEdit = 4012;
constexpr int kTagRevertOrigin = 4020;
constexpr int kTagProcMode = 4101;
constexpr int kTagProcRevert = 4102;
constexpr int kTagProcDone = 4103;
// The nine sample buttons take consecutive tags from here, 4110 to 4118, so those numbers must
// stay free for them.
constexpr int kTagFirstSample = 4110;
constexpr int kTagBriField = 4122, kTagBriSlider = 4123, kTagContField = 4132, kTagContSlider = 4133;
constexpr int kTagGray = 4140, kTagBW = 4141;
constexpr int kTagWholeField = 4212, kTagTenthsField = 4214, kTagStraightSlider = 4215;
constexpr int kTagWidthField = 4223, kTagWidthSlider = 4225, kTagHeightField = 4227, kTagHeightSlider = 4229;
constexpr int kTagTransformRevert = 4230, kTagTransformDone = 4231;
constexpr int kTagRotateLeft = 4310, kTagRotateRight = 4311;
// Width left for the column's header when the column is hidden and the job has editing.
constexpr int kEditStrip = 42;
// Heights of the groups' contents when open.
constexpr int32_t kContentHeights[3] = {280, 236, 48};
// A live picture at most once a frame, however fast a slider moves.
constexpr int kRenderDelayMs = 16;
// Text fields act this long after the last keystroke.
constexpr int kFieldDelayMs = 1000;

// Integer sliders hold these many steps per unit of their value.
double sliderScale(int tag) {
    // Tones keep tenths and the other sliders hundredths: a brightness of 12.5 is stored as 125,
    // and an angle of 1.25 is also stored as 125.
    return tag == kTagBriSlider || tag == kTagContSlider ? 10.0 : 100.0;
}

// Turns a Qt frame, measured from the parent's top, into one measured from its bottom, as the
// animations take it. In a parent 300 high, a view at y 10 with height 45 gets y 245.
QRectF upFrame(QWidget* view, const QRect& qtFrame) {
    const int parentH = view->parentWidget() ? view->parentWidget()->height() : 0;
    return QRectF(qtFrame.x(), parentH - qtFrame.y() - qtFrame.height(), qtFrame.width(), qtFrame.height());
}

} // namespace

EditImageCntlr::EditImageCntlr(QWidget* scanContent, PreviewBaseView* preview, Hooks hooks)
    : scan_(scanContent), preview_(preview), hooks_(std::move(hooks)) {
    renderTimer_.setSingleShot(true);
    renderTimer_.setInterval(kRenderDelayMs);
    connect(&renderTimer_, &QTimer::timeout, this, &EditImageCntlr::renderNow);
    // Without a scan view there is nothing to look up or observe, and the control lookups return
    // null from then on.
    if (!scan_)
        return;
    // Each row lists the shrink, header, back and content views in the order in which Group is
    // filled below.
    static constexpr const char* kNames[3][4] = {
        {"_Image_Proc_ShrinkView", "_Image_Proc_HeaderView", "_Image_Proc_Header_BackView",
         "_Image_Proc_ContentView"},
        {"_Image_Transform_ShrinkView", "_Image_Transform_HeaderView", "_Image_Transform_Header_BackView",
         "_Image_Transform_ContentView"},
        {"_Image_Rotate_ShrinkView", "_Image_Rotate_HeaderView", "_Image_Rotate_Header_BackView",
         "_Image_Rotate_ContentView"},
    };
    for (size_t i = 0; i < 3; ++i) {
        groups_[i] = {scan_->findChild<QWidget*>(kNames[i][0]), scan_->findChild<QWidget*>(kNames[i][1]),
                      scan_->findChild<QWidget*>(kNames[i][2]), scan_->findChild<QWidget*>(kNames[i][3]),
                      kContentHeights[i]};
    }
    column_ = scan_->findChild<QWidget*>("_Scan_ImageProc_BaseView");
    columnSub_ = scan_->findChild<QWidget*>("_Scan_ImageProc_SubView");
    procSub_ = scan_->findChild<QWidget*>("_Image_Proc_SubView");
    typical_ = scan_->findChild<QWidget*>("_Image_Proc_TypicalView");
    custom_ = scan_->findChild<QWidget*>("_Image_Proc_CustomView");
    // The sample buttons must exist before connectControls, which connects their clicks.
    buildSampleButtons();
    connectControls();
    initEditImageView();
    // The slider is set first because changeStraighten reads the angle back from it. setSlider
    // emits no signal, so the handler has to be called explicitly.
    qx::foundation::NotificationCenter::defaultCenter().addObserver(
        this, kDegreeForRotateDidChange, preview_.data(), [this](const qx::foundation::Notification&) {
            if (preview_) {
                setSlider(kTagStraightSlider, preview_->degreeForRotate());
                changeStraighten(kTagStraightSlider);
            }
        });
    // Tag 0 belongs to no control and tells changeTrimming to take the crop from the preview.
    qx::foundation::NotificationCenter::defaultCenter().addObserver(
        this, kRatioOfCropDidChange, preview_.data(),
        [this](const qx::foundation::Notification&) { changeTrimming(0); });
}

// The flag is shared with the host of a run that may still be going. Once it is false, the host
// skips the hooks, whose targets may be gone along with this controller.
EditImageCntlr::~EditImageCntlr() {
    *alive_ = false;
    qx::foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// Gives null for a missing scan view, so the typed helpers below test their cast before using the
// control.
QWidget* EditImageCntlr::control(int tag) const {
    return scan_ ? qx::ui::itemInViewFromTag(scan_, tag) : nullptr;
}

QAbstractButton* EditImageCntlr::button(int tag) const {
    return qobject_cast<QAbstractButton*>(control(tag));
}

// Setting text from code does not emit textEdited, so it does not start the delay timer of the
// field.
void EditImageCntlr::setText(int tag, const std::string& value) {
    if (auto* field = qobject_cast<QLineEdit*>(control(tag)))
        field->setText(QString::fromStdString(value));
}

std::string EditImageCntlr::text(int tag) const {
    auto* field = qobject_cast<QLineEdit*>(control(tag));
    return field ? field->text().toStdString() : std::string();
}

// Signals are blocked because valueChanged would call the edit handler again, and the handlers
// themselves set sliders. The value is rounded to the nearest step and Qt keeps it within the
// slider's range.
void EditImageCntlr::setSlider(int tag, double value) {
    if (auto* slider = qobject_cast<QAbstractSlider*>(control(tag))) {
        const QSignalBlocker quiet(slider);
        slider->setValue(int(std::lround(value * sliderScale(tag))));
    }
}

// A missing slider reads as 0, the neutral value for tones and angle.
double EditImageCntlr::sliderValue(int tag) const {
    auto* slider = qobject_cast<QAbstractSlider*>(control(tag));
    return slider ? slider->value() / sliderScale(tag) : 0.0;
}

void EditImageCntlr::buildSampleButtons() {
    if (!typical_)
        return;
    for (int i = 0; i < 9; ++i) {
        auto* b = new KdButton(typical_, std::make_unique<KdPreviewButtonCell>());
        qx::ui::setTag(b, kTagFirstSample + i);
        b->setCheckable(true);
        // Three buttons to a row: number 5 falls in column 2 of row 1, at x 178 and y 70.
        b->setGeometry(18 + (i % 3) * 80, 6 + (i / 3) * 64, 74, 58);
        b->hide();
        samples_[size_t(i)] = b;
    }
}

void EditImageCntlr::connectControls() {
    for (int tag : kTagToggle) {
        if (auto* b = button(tag))
            connect(b, &QAbstractButton::clicked, this, [this, b] { startEndEditImage(b); });
    }
    // Passing the button as sender makes the call a toggle, so the true given for show is
    // overridden.
    if (auto* b = button(kTagShowHideEdit))
        connect(b, &QAbstractButton::clicked, this, [this, b] { showHideEditImageDisplay(b, true, true); });
    if (auto* b = button(kTagRevertOrigin))
        connect(b, &QAbstractButton::clicked, this, [this] { revertOrigin(); });
    if (auto* seg = qobject_cast<KdSegmentedControl*>(control(kTagProcMode)))
        connect(seg, &KdSegmentedControl::segmentClicked, this, [this](int s) { changeImageProcMode(s); });
    for (int i = 0; i < 9; ++i)
        connect(samples_[size_t(i)], &QAbstractButton::clicked, this,
                [this, i] { changeSampleThumbnail(kTagFirstSample + i); });
    // Binds a tag to a member function, so one handler can serve several controls and tell them
    // apart by the tag it receives.
    auto onClick = [this](int tag, auto action) {
        if (auto* b = button(tag))
            connect(b, &QAbstractButton::clicked, this, [this, tag, action] { (this->*action)(tag); });
    };
    onClick(kTagProcRevert, &EditImageCntlr::revertOrDoneImageProc);
    onClick(kTagProcDone, &EditImageCntlr::revertOrDoneImageProc);
    onClick(kTagGray, &EditImageCntlr::changeGrayBW);
    onClick(kTagBW, &EditImageCntlr::changeGrayBW);
    onClick(kTagTransformRevert, &EditImageCntlr::revertOrDoneTransform);
    onClick(kTagTransformDone, &EditImageCntlr::revertOrDoneTransform);
    onClick(kTagRotateLeft, &EditImageCntlr::changeRotate);
    onClick(kTagRotateRight, &EditImageCntlr::changeRotate);

    // The range is set before the signal is connected, so a value pushed into the new range does
    // not reach the handler as an edit. Limits are in the slider's steps: -10 to 10 degrees
    // becomes -1000 to 1000. A single step is 0.1 for either scale.
    auto onSlider = [this](int tag, double lo, double hi, auto action) {
        if (auto* s = qobject_cast<QAbstractSlider*>(control(tag))) {
            s->setRange(int(lo * sliderScale(tag)), int(hi * sliderScale(tag)));
            s->setSingleStep(int(sliderScale(tag) / 10));
            connect(s, &QAbstractSlider::valueChanged, this, [this, tag, action] { (this->*action)(tag); });
        }
    };
    onSlider(kTagBriSlider, -100, 100, &EditImageCntlr::changeBriCont);
    onSlider(kTagContSlider, -100, 100, &EditImageCntlr::changeBriCont);
    onSlider(kTagStraightSlider, -10, 10, &EditImageCntlr::changeStraighten);
    onSlider(kTagWidthSlider, 0, 100, &EditImageCntlr::changeTrimming);
    onSlider(kTagHeightSlider, 0, 100, &EditImageCntlr::changeTrimming);

    // Fields act a second after the last keystroke, or when editing ends.
    auto onField = [this](int tag, auto action) {
        auto* field = qobject_cast<QLineEdit*>(control(tag));
        if (!field)
            return;
        // Each field has its own timer, so typing in one does not delay or cancel another.
        auto* later = new QTimer(this);
        later->setSingleShot(true);
        later->setInterval(kFieldDelayMs);
        connect(later, &QTimer::timeout, this, [this, tag, action] { (this->*action)(tag); });
        // Every keystroke starts the timer anew. The empty overload picks the start that keeps the
        // interval set above.
        connect(field, &QLineEdit::textEdited, later, qOverload<>(&QTimer::start));
        // The pending timer is stopped first, otherwise the same text would be applied a second
        // time after editing has ended.
        connect(field, &QLineEdit::editingFinished, this, [this, later, tag, action] {
            later->stop();
            (this->*action)(tag);
        });
    };
    onField(kTagBriField, &EditImageCntlr::changeBriCont);
    onField(kTagContField, &EditImageCntlr::changeBriCont);
    onField(kTagWholeField, &EditImageCntlr::changeStraighten);
    onField(kTagTenthsField, &EditImageCntlr::changeStraighten);
    onField(kTagWidthField, &EditImageCntlr::changeTrimming);
    onField(kTagHeightField, &EditImageCntlr::changeTrimming);
}

// --- The column and its groups -----------------------------------------------

void EditImageCntlr::initEditImageView() {
    int y = 0;
    for (Group& g : groups_) {
        if (!g.shrink || !g.header)
            continue;
        // The content gets its full open height at once. The height of the shrink view around it
        // decides how much can be seen, so opening a group resizes just that outer view.
        if (g.content)
            g.content->setGeometry(0, g.header->height(), g.shrink->width(), g.contentHeight);
        // One pixel more than the header is the closed height; updateEditImageViews computes the
        // same value and compares against it to tell open from closed.
        g.shrink->setGeometry(0, y, g.shrink->width(), g.header->height() + 1);
        y += g.shrink->height();
        if (g.back)
            g.back->hide();
        if (g.content)
            g.content->hide();
    }
    if (auto* seg = control(kTagProcMode))
        seg->show();
}

// A column moved to the scan view's right edge counts as hidden even if its widget is still marked
// visible, since hiding parks it there.
bool EditImageCntlr::isEditImageDisplayShown() const {
    return column_ && scan_ && !column_->isHidden() && column_->x() < scan_->width();
}

// With a sender the current state is reversed. Without one, show is taken as given, which lets
// code ask for a definite state.
void EditImageCntlr::showHideEditImageDisplay(QObject* sender, bool show, bool animate) {
    if (!scan_ || !column_)
        return;
    if (sender)
        show = !isEditImageDisplayShown();
    // The button is checked while the column is away. A click has already flipped it, so it is set
    // from the real state, with signals blocked.
    auto refreshToggle = [this] {
        if (auto* b = button(kTagShowHideEdit)) {
            const QSignalBlocker quiet(b);
            b->setChecked(!isEditImageDisplayShown());
        }
    };
    // When an animation is not allowed now, nothing moves and the clicked button goes back to
    // match the column.
    if (animate && hooks_.isValidAnimation && !hooks_.isValidAnimation()) {
        refreshToggle();
        return;
    }
    const int W = scan_->width(), P = column_->width();
    const int R = hooks_.jobHasEditing && hooks_.jobHasEditing() ? kEditStrip : 0;
    QWidget* previewHeader = scan_->findChild<QWidget*>("_Scan_Preview_HeaderView");
    QWidget* columnHeader = scan_->findChild<QWidget*>("_Scan_ImageProc_HeaderView");
    QWidget* split = scan_->findChild<QWidget*>("_Scan_SplitView");
    std::vector<std::pair<QWidget*, QRect>> frames;
    // Collects the views whose x or width really changes; y and height are kept as they are.
    auto frame = [&](QWidget* v, int x, int width) {
        if (v && (v->x() != x || v->width() != width))
            frames.emplace_back(v, QRect(x, v->y(), width, v->height()));
    };
    // With a scan view 1200 wide and a column of 300, the split view takes 0 to 900 and the column
    // starts at 900.
    if (show) {
        frame(previewHeader, 0, W - P);
        frame(columnHeader, W - P, P);
        frame(split, 0, W - P);
        frame(column_, W - column_->width(), column_->width());
    } else {
        // With the same sizes the split view takes all 1200 and the column waits at x 1200, just
        // past the edge. If the job has editing, the preview header stops at 1158 and the strip
        // fills the last 42.
        frame(previewHeader, 0, W - R);
        frame(columnHeader, W - R, kEditStrip);
        frame(split, 0, W);
        frame(column_, W, column_->width());
    }
    using qx::ui::ViewAnimation;
    std::vector<ViewAnimation> moves;
    for (auto& [view, end] : frames)
        moves.push_back({view, std::nullopt, upFrame(view, end), ViewAnimation::Effect::None});
    // The column fades in before the frames move and fades out after they have moved, so it is
    // there to be seen during the slide in both directions.
    if (animate && qx::ui::Animator::animationsEnabled()) {
        if (show)
            qx::ui::Animator::run({{column_, std::nullopt, std::nullopt, ViewAnimation::Effect::FadeIn}});
        if (!moves.empty())
            qx::ui::Animator::run(moves);
        if (!show)
            qx::ui::Animator::run({{column_, std::nullopt, std::nullopt, ViewAnimation::Effect::FadeOut}});
    } else {
        for (auto& [view, end] : frames)
            view->setGeometry(end);
        column_->setVisible(show);
    }
    // The header strip's width is kept for the shown column.
    if (show && columnHeader)
        columnHeader->setGeometry(W - P, columnHeader->y(), P, columnHeader->height());
    // Comes last because it reads the column's position and visibility, which have just changed.
    refreshToggle();
}

// The open group is read from the content views rather than kept in a variable. isHidden looks at
// the view's own flag, so the answer also holds while the whole column is hidden. The result is -1
// when all are closed.
int EditImageCntlr::openGroup() const {
    for (int i = 0; i < 3; ++i)
        if (groups_[size_t(i)].content && !groups_[size_t(i)].content->isHidden())
            return i;
    return -1;
}

// Given a header button, works on that button's group. Given null, works on the group that is open
// and unchecks its button. A button with an unknown tag, or no open group, changes nothing.
void EditImageCntlr::updateEditImageViews(QAbstractButton* header, bool animate) {
    int target = -1;
    if (header) {
        for (int i = 0; i < 3; ++i)
            if (qx::ui::tag(header).value_or(-1) == kTagToggle[i])
                target = i;
        if (target < 0)
            return;
    } else {
        target = openGroup();
        if (target < 0)
            return;
        if (auto* b = button(kTagToggle[target])) {
            const QSignalBlocker quiet(b);
            b->setChecked(false);
        }
    }
    // Must be read before any view is shown or hidden, since openGroup depends on that. The end of
    // this method compares it with the new state.
    const bool wasProcOpen = openGroup() == 0;
    std::array<bool, 3> isOpen{};
    for (int i = 0; i < 3; ++i)
        isOpen[size_t(i)] = groups_[size_t(i)].content && !groups_[size_t(i)].content->isHidden();
    // The target's header gives the closed height for all three groups, with 45 used if the header
    // is missing.
    const int32_t closed = groups_[size_t(target)].header ? groups_[size_t(target)].header->height() + 1 : 45;
    std::array<int32_t, 3> openHeights{};
    // With a closed height of 45 the open heights are 325, 281 and 93.
    for (int i = 0; i < 3; ++i)
        openHeights[size_t(i)] = closed + groups_[size_t(i)].contentHeight;
    const auto heights = editrules::accordionHeights(target, isOpen, closed, openHeights);

    using qx::ui::ViewAnimation;
    std::vector<ViewAnimation> fadeOuts, moves, fadeIns;
    for (int i = 0; i < 3; ++i) {
        const Group& g = groups_[size_t(i)];
        // Whether a group opens is read from its new height alone, so any height above the closed
        // one must mean open.
        const bool opens = heights[size_t(i)] > closed;
        for (QWidget* v : {g.content, g.back}) {
            if (!v)
                continue;
            if (opens && !isOpen[size_t(i)])
                fadeIns.push_back({v, std::nullopt, std::nullopt, ViewAnimation::Effect::FadeIn});
            else if (!opens && isOpen[size_t(i)])
                fadeOuts.push_back({v, std::nullopt, std::nullopt, ViewAnimation::Effect::FadeOut});
        }
        // All three buttons are set from the result, which also unchecks the button of a group
        // that closes because another one opened.
        if (auto* b = button(kTagToggle[i])) {
            const QSignalBlocker quiet(b);
            b->setChecked(opens);
        }
    }
    // Each group starts where the one above ends. With closed height 45 and the first group open
    // at 325, the tops are 0, 325 and 370. A missing group takes no room.
    int y = 0;
    std::vector<std::pair<QWidget*, QRect>> frames;
    for (int i = 0; i < 3; ++i) {
        QWidget* s = groups_[size_t(i)].shrink;
        if (!s)
            continue;
        const QRect end(0, y, columnSub_ ? columnSub_->width() : s->width(), heights[size_t(i)]);
        y += end.height();
        if (s->geometry() != end) {
            frames.emplace_back(s, end);
            moves.push_back({s, std::nullopt, upFrame(s, end), ViewAnimation::Effect::None});
        }
    }
    // Old content goes before the frames move and new content comes after, so content is not shown
    // in a group that has yet to reach its height. The branch without animation keeps the same
    // order.
    if (animate && qx::ui::Animator::animationsEnabled()) {
        for (auto* list : {&fadeOuts, &moves, &fadeIns})
            if (!list->empty())
                qx::ui::Animator::run(*list);
    } else {
        for (auto& a : fadeOuts)
            a.view->hide();
        for (auto& [view, end] : frames)
            view->setGeometry(end);
        for (auto& a : fadeIns)
            a.view->show();
    }
    // Leaving the tone group returns it to the first segment, so the samples are in front when it
    // is opened again.
    if (wasProcOpen && openGroup() != 0) {
        if (auto* seg = qobject_cast<KdSegmentedControl*>(control(kTagProcMode)))
            seg->setSelectedSegment(0);
        changeImageProcMode(0);
    }
}

// --- Edits ---------------------------------------------------------------------

bool EditImageCntlr::isEditingImage() const {
    return openGroup() >= 0;
}

// When no group was open before, startOrEndEditImage fills the controls while this is still false,
// because the content is shown later. The handlers it calls then return early and no render is
// started by the set-up.
bool EditImageCntlr::hasEdit() const {
    return edit_ && preImagePanelModel_ && isEditingImage();
}

// Asks the engine for the depth of the page now shown. Without the hooks the engine is given a
// null page.
int32_t EditImageCntlr::shownBpp() const {
    std::shared_ptr<ImageInfoModel> page;
    if (hooks_.shownPageIndex && hooks_.pageRecord)
        page = hooks_.pageRecord(hooks_.shownPageIndex());
    return PageEditEngine::curPreDispImageBpp(page.get());
}

// Live tone changes need more than one bit per pixel. Straightening and trimming test hasEdit
// instead, so they also work on bilevel pages.
bool EditImageCntlr::canRender() const {
    return hasEdit() && shownBpp() > 1;
}

// Entry point for a click on a group's button. The click has already switched the button, so each
// refusal switches it back with signals blocked.
void EditImageCntlr::startEndEditImage(QAbstractButton* toggle) {
    if (!hooks_.pageCount || hooks_.pageCount() <= 0) {
        if (toggle) {
            const QSignalBlocker quiet(toggle);
            toggle->setChecked(!toggle->isChecked());
        }
        return;
    }
    if (hooks_.isValidAnimation && !hooks_.isValidAnimation()) {
        if (toggle) {
            const QSignalBlocker quiet(toggle);
            toggle->setChecked(!toggle->isChecked());
        }
        return;
    }
    // The edit is started first because it reads the button's checked state, which
    // updateEditImageViews may then rewrite.
    startOrEndEditImage(toggle);
    updateEditImageViews(toggle, true);
}

// A checked button starts its group, and an unchecked one just ends the current edit. Null starts
// the open group over again, as needed after a run.
void EditImageCntlr::startOrEndEditImage(QAbstractButton* toggle) {
    int wanted = -1;
    if (!toggle) {
        wanted = openGroup();
    } else {
        for (int i = 0; i < 3; ++i)
            if (qx::ui::tag(toggle).value_or(-1) == kTagToggle[i] && toggle->isChecked())
                wanted = i;
    }
    // The previous edit is undone first, while its copies are still held. Otherwise the new copies
    // would be taken from an already changed picture.
    revertEditingImage();
    if (wanted < 0 || !preview_)
        return;
    const int64_t index = hooks_.shownPageIndex ? hooks_.shownPageIndex() : -1;
    if (hooks_.pageItem && index >= 0)
        preImagePanelModel_ = hooks_.pageItem(index);
    editedIndex_ = index;
    edit_ = std::make_unique<EditImageInfoModel>();
    // The screen-sized picture the preview shows is the copy every live change starts from.
    revertPreviewImage_ = hooks_.previewPicture ? hooks_.previewPicture() : nullptr;
    // Without a picture from the hook, the image in the preview is converted instead.
    if (!revertPreviewImage_ && !preview_->previewImage().isNull())
        revertPreviewImage_ = PanelIBCell::bitmapFromImage(preview_->previewImage());
    revertPreThumbImage_ = preImagePanelModel_ ? preImagePanelModel_->dispImage.get() : nullptr;
    if (wanted == 0) {
        // Needs the new edit_ made above, since it stores the starting sample there and returns at
        // once without one.
        setUpProcSampleBtn(revertPreThumbImage_);
        auto* seg = qobject_cast<KdSegmentedControl*>(control(kTagProcMode));
        // A click starts on the first segment. A restart after a run keeps the segment in use,
        // with -1 for no selection raised to 0.
        const int segment = !toggle && seg ? std::max(0, seg->selectedSegment()) : 0;
        if (seg)
            seg->setSelectedSegment(segment);
        changeImageProcMode(segment);
        for (int tag : {kTagBriSlider, kTagContSlider})
            setSlider(tag, 0);
        setText(kTagBriField, "0");
        setText(kTagContField, "0");
        preview_->setIsProcessingMode(true);
    } else if (wanted == 1) {
        // A new model starts with neutral controls: no angle and 100 percent of both sides.
        setSlider(kTagStraightSlider, 0);
        setText(kTagWholeField, "0");
        setText(kTagTenthsField, "0");
        setText(kTagWidthField, "100");
        setText(kTagHeightField, "100");
        setSlider(kTagWidthSlider, 100);
        setSlider(kTagHeightSlider, 100);
        preview_->setIsTransformMode(true);
    } else {
        preview_->setIsRotateMode(true);
    }
    preview_->update();
}

// Unchecking the button first makes startOrEndEditImage find no wanted group, so it puts the
// pictures back and starts nothing. The groups are then updated without animation.
void EditImageCntlr::cancelEditingImage() {
    const int open = openGroup();
    if (open < 0)
        return;
    QAbstractButton* b = button(kTagToggle[open]);
    if (b) {
        const QSignalBlocker quiet(b);
        b->setChecked(false);
    }
    startOrEndEditImage(b);
    updateEditImageViews(b, false);
}

// Restores the preview and the thumbnail separately, each where its copy exists. Must run before
// the copies are released.
void EditImageCntlr::putBackRevertCopies() {
    if (preview_ && revertPreviewImage_)
        preview_->setPreviewImage(PanelIBCell::imageFromBitmap(revertPreviewImage_));
    if (preImagePanelModel_ && revertPreThumbImage_)
        preImagePanelModel_->dispImage.set(revertPreThumbImage_);
}

// Ends an edit without applying it. The timer stops first so no waiting render follows, and the
// pictures go back before the copies and the page item are released. Calling it with no edit open
// still clears the preview's modes and reloads the page browser.
void EditImageCntlr::revertEditingImage() {
    renderTimer_.stop();
    putBackRevertCopies();
    if (preview_) {
        preview_->setIsProcessingMode(false);
        preview_->setIsTransformMode(false);
        preview_->setIsRotateMode(false);
        preview_->update();
    }
    if (hooks_.reloadPageBrowser)
        hooks_.reloadPageBrowser();
    edit_.reset();
    preImagePanelModel_.reset();
    revertPreviewImage_.reset();
    revertPreThumbImage_.reset();
    editedIndex_ = -1;
}

// Makes the nine checkable buttons act as one choice. A click on the chosen button would uncheck
// it, and this checks it again.
void EditImageCntlr::selectByImgSampleType(int sample) {
    for (int i = 0; i < 9; ++i) {
        const QSignalBlocker quiet(samples_[size_t(i)]);
        samples_[size_t(i)]->setChecked(i == sample);
    }
}

void EditImageCntlr::setUpProcSampleBtn(const BitmapRef& thumbnail) {
    if (!edit_)
        return;
    try {
        for (KdButton* b : samples_)
            if (b)
                b->hide();
        const int32_t bpp = shownBpp();
        // Grey and colour pages have tones to adjust; for lower depths the tone controls are
        // disabled and the samples stay hidden.
        const bool tones = bpp > 7;
        for (int tag : {kTagBriField, kTagBriSlider, kTagContField, kTagContSlider, kTagBW, kTagProcRevert,
                        kTagProcDone})
            if (QWidget* w = control(tag))
                w->setEnabled(tones);
        if (QWidget* gray = control(kTagGray))
            gray->setEnabled(bpp == 24);
        const int chosen = EditImageInfoModel::revertedSampleType(bpp);
        if (tones && thumbnail && samples_[0]) {
            // Samples are made at four times the button's size, a box of 296x232 for a 74x58
            // button. The pixel ratio of 4 set below brings them back to the button's size with
            // finer detail.
            const QSize box = samples_[0]->size() * 4;
            BitmapRef small = PageEditEngine::resizeImage(thumbnail, {box.width(), box.height()});
            // The first three samples are offered for 24-bit pages alone; other pages with tones
            // start at number 3.
            for (int i = bpp == 24 ? 0 : 3; i < 9; ++i) {
                // A scratch model for each sample keeps the trial settings out of the edit in
                // progress.
                EditImageInfoModel scratch;
                scratch.sampleType = i;
                BitmapRef picture = PageEditEngine::createImageWithImageAndParam(
                    small, PageEditEngine::imageProcString(scratch, nullptr));
                auto* cell = static_cast<KdPreviewButtonCell*>(samples_[size_t(i)]->cell());
                if (cell && picture) {
                    QImage image = PanelIBCell::imageFromBitmap(picture);
                    image.setDevicePixelRatio(4.0);
                    cell->setImage(qx::ui::Image::fromBitmaps({image}));
                }
                samples_[size_t(i)]->show();
            }
        }
        // Set after the pictures are made, so an ErrorKey thrown above leaves the model's sample
        // type as it was and goes to the error panel.
        edit_->sampleType = chosen;
        selectByImgSampleType(chosen);
    } catch (const ErrorKey&) {
        if (hooks_.showErrorPanel)
            hooks_.showErrorPanel(std::current_exception());
    }
}

// Segment 0 shows the samples and any other segment the custom controls. The model records the
// mode even when the views are missing or already right.
void EditImageCntlr::changeImageProcMode(int segment) {
    if (edit_)
        edit_->isTypicalMode = segment == 0;
    if (!typical_ || !custom_)
        return;
    QWidget* wanted = segment == 0 ? typical_ : custom_;
    // The right view is already in front alone, so no new render is asked for.
    if (!wanted->isHidden() && (segment == 0 ? custom_ : typical_)->isHidden())
        return;
    typical_->setVisible(segment == 0);
    custom_->setVisible(segment != 0);
    wanted->move(0, 0);
    // Tag 0 matches no control, so the handlers change no value and just schedule a render with
    // the settings of the mode now shown.
    if (segment == 0)
        changeSampleThumbnail(0);
    else
        changeBriCont(0);
}

// A running timer is left alone, so changes within 16 ms share one render. Restarting it would put
// the picture off for as long as a slider keeps moving.
void EditImageCntlr::scheduleRender() {
    if (!renderTimer_.isActive())
        renderTimer_.start();
}

// An empty picture leaves both the preview and the thumbnail as they are.
void EditImageCntlr::showPicture(const BitmapRef& picture, const std::string& operations) {
    if (!picture || !preview_)
        return;
    preview_->setPreviewImage(PanelIBCell::imageFromBitmap(picture));
    // The thumbnail runs the same operations on its own small copy.
    if (preImagePanelModel_ && revertPreThumbImage_) {
        if (BitmapRef thumb = PageEditEngine::createImageWithImageAndParam(revertPreThumbImage_, operations))
            preImagePanelModel_->dispImage.set(thumb);
    }
}

void EditImageCntlr::renderNow() {
    renderTimer_.stop();
    // Tested again because the group may have closed between scheduling and the timer firing.
    if (!canRender())
        return;
    try {
        // The operations are built from the whole model and run on the kept copy, not on the
        // picture shown. Repeated changes therefore replace each other instead of adding up.
        const std::string operations = PageEditEngine::imageProcString(*edit_, nullptr);
        showPicture(PageEditEngine::createImageWithImageAndParam(revertPreviewImage_, operations),
                    operations);
    } catch (const ErrorKey&) {
        if (hooks_.showErrorPanel)
            hooks_.showErrorPanel(std::current_exception());
    }
    if (preview_)
        preview_->update();
    if (hooks_.reloadPageBrowser)
        hooks_.reloadPageBrowser();
}

void EditImageCntlr::changeSampleThumbnail(int tag) {
    if (!canRender())
        return;
    // The sample number is the distance from the first tag, so tag 4113 selects sample 3. Other
    // tags keep the current sample and still render.
    if (tag >= kTagFirstSample && tag < kTagFirstSample + 9) {
        edit_->sampleType = tag - kTagFirstSample;
        selectByImgSampleType(edit_->sampleType);
    }
    scheduleRender();
}

void EditImageCntlr::changeBriCont(int tag) {
    if (!canRender())
        return;
    const bool isField = tag == kTagBriField || tag == kTagContField;
    if (isField || tag == kTagBriSlider || tag == kTagContSlider) {
        // Text that is no number reads as 0, which is the neutral tone.
        const double typed = isField ? QString::fromStdString(text(tag)).toDouble() : sliderValue(tag);
        // One input yields three forms of the value, for the field, the slider and the model.
        // Writing field and slider together keeps them in step whichever was used.
        const editrules::ToneValue v = editrules::toneValue(typed);
        const bool bri = tag == kTagBriField || tag == kTagBriSlider;
        setText(bri ? kTagBriField : kTagContField, v.field);
        setSlider(bri ? kTagBriSlider : kTagContSlider, v.slider);
        (bri ? edit_->brightnessValue : edit_->contrastValue) = v.model;
    }
    scheduleRender();
}

void EditImageCntlr::changeGrayBW(int tag) {
    if (!canRender())
        return;
    // Grey and black-and-white exclude each other, so setting one clears the other.
    if (tag == kTagGray) {
        edit_->isGray = true;
        edit_->isBW = false;
    } else if (tag == kTagBW) {
        edit_->isGray = false;
        edit_->isBW = true;
    }
    scheduleRender();
}

// One handler for both buttons: Done applies the edit to the pages, and the other tag resets the
// mode in use. The values of the other mode are kept.
void EditImageCntlr::revertOrDoneImageProc(int tag) {
    if (!canRender())
        return;
    if (tag == kTagProcDone) {
        // The process type tells the engine which kind of edit to run: 0 here for tones, 1 for
        // straightening and trimming, 2 for rotation.
        edit_->imageProcessType = 0;
        runEngine(false);
        return;
    }
    if (edit_->isTypicalMode) {
        edit_->sampleType = EditImageInfoModel::revertedSampleType(shownBpp());
        selectByImgSampleType(edit_->sampleType);
    } else {
        setSlider(kTagBriSlider, 0);
        setSlider(kTagContSlider, 0);
        setText(kTagBriField, "0");
        setText(kTagContField, "0");
        edit_->brightnessValue = edit_->contrastValue = 0;
        edit_->isGray = edit_->isBW = false;
    }
    // A render still waiting would paint over the pictures put back on the next line.
    renderTimer_.stop();
    putBackRevertCopies();
    if (preview_)
        preview_->update();
    if (hooks_.reloadPageBrowser)
        hooks_.reloadPageBrowser();
}

void EditImageCntlr::changeStraighten(int tag) {
    if (!hasEdit() || !preview_)
        return;
    using editrules::StraightenSender;
    if (tag == kTagWholeField || tag == kTagTenthsField || tag == kTagStraightSlider) {
        const StraightenSender sender = tag == kTagWholeField    ? StraightenSender::WholeField
                                        : tag == kTagTenthsField ? StraightenSender::TenthsField
                                                                 : StraightenSender::Slider;
        // The sender says which control holds the new angle, since the fields and the slider may
        // disagree at this moment. All of them are then rewritten from the one result.
        const double v = editrules::straightenValue(sender, text(kTagWholeField), text(kTagTenthsField),
                                                    sliderValue(kTagStraightSlider));
        const editrules::StraightenDisplay d = editrules::straightenDisplay(v);
        setText(kTagWholeField, d.whole);
        setText(kTagTenthsField, d.tenths);
        setSlider(kTagStraightSlider, d.value);
        edit_->slantValue = float(d.value);
        preview_->setDegreeForRotate(d.value);
        // The thumbnail turns the same way as the preview.
        if (revertPreThumbImage_ && preImagePanelModel_) {
            // Starts from the kept thumbnail each time, so moving from 2 to 3 degrees turns it by
            // 3 and not by 5.
            const QImage thumb = PanelIBCell::imageFromBitmap(revertPreThumbImage_);
            // The turned picture keeps the thumbnail's size. Corners that swing outside are cut
            // off, and the areas left uncovered show the white fill.
            QImage turned(thumb.size(), QImage::Format_RGB888);
            turned.fill(Qt::white);
            QPainter p(&turned);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // Moving the origin to the centre and back makes the turn go around the middle; a
            // 100x80 thumbnail turns about 50, 40. Without it the turn would be about the top left
            // corner.
            p.translate(turned.width() / 2.0, turned.height() / 2.0);
            p.rotate(d.value);
            p.translate(-turned.width() / 2.0, -turned.height() / 2.0);
            p.drawImage(0, 0, thumb);
            // Painting must be finished before the image is read for conversion.
            p.end();
            preImagePanelModel_->dispImage.set(PanelIBCell::bitmapFromImage(turned));
        }
    }
    preview_->update();
    if (hooks_.reloadPageBrowser)
        hooks_.reloadPageBrowser();
}

// Works in two directions. A field or slider changes one axis of the preview's crop, while tag 0
// copies the preview's crop into the controls. The model receives the resulting crop either way.
void EditImageCntlr::changeTrimming(int tag) {
    if (!hasEdit() || !preview_)
        return;
    QRectF crop = preview_->ratioOfCrop();
    const QSizeF min = preview_->ratioOfCropMinSize();
    const bool width = tag == kTagWidthField || tag == kTagWidthSlider;
    const bool height = tag == kTagHeightField || tag == kTagHeightSlider;
    if (width || height) {
        const bool field = tag == kTagWidthField || tag == kTagHeightField;
        const double typed = field ? QString::fromStdString(text(tag)).toDouble() : sliderValue(tag);
        if (width) {
            // The present origin, length and smallest allowed length go in with the wanted
            // percentage, and the axis comes back as a new origin and length. The other axis
            // passes through unchanged.
            const auto t = editrules::trimAxis(typed, float(crop.x()), float(crop.width()), min.width());
            crop = QRectF(t.origin, crop.y(), t.length, crop.height());
            setSlider(kTagWidthSlider, t.percent);
            // The field shows whole percent with the fraction cut off, while the slider keeps
            // hundredths: 62.7 shows as 62 and is stored as 6270.
            setText(kTagWidthField, std::to_string(int(t.percent)));
        } else {
            const auto t = editrules::trimAxis(typed, float(crop.y()), float(crop.height()), min.height());
            crop = QRectF(crop.x(), t.origin, crop.width(), t.length);
            setSlider(kTagHeightSlider, t.percent);
            setText(kTagHeightField, std::to_string(int(t.percent)));
        }
        preview_->setRatioOfCrop(crop);
    } else if (tag == 0) {
        // A drag on the preview: the controls follow its crop.
        setSlider(kTagWidthSlider, crop.width() * 100);
        // The crop is a fraction of the page, so a length of 0.5 gives 50 percent.
        setSlider(kTagHeightSlider, crop.height() * 100);
        setText(kTagWidthField, std::to_string(int(crop.width() * 100)));
        setText(kTagHeightField, std::to_string(int(crop.height() * 100)));
    }
    edit_->setRatioOfCropInfo({float(crop.x()), float(crop.y()), float(crop.width()), float(crop.height())});
    preview_->update();
    if (hooks_.reloadPageBrowser)
        hooks_.reloadPageBrowser();
}

void EditImageCntlr::revertOrDoneTransform(int tag) {
    if (!hasEdit() || !preview_)
        return;
    if (tag == kTagTransformDone) {
        edit_->imageProcessType = 1;
        runEngine(false);
        return;
    }
    // The setters are silent, so the model and the preview must be reset by hand as well. A crop
    // of 0, 0, 1, 1 is the whole page.
    setSlider(kTagStraightSlider, 0);
    setText(kTagWholeField, "0");
    setText(kTagTenthsField, "0");
    setSlider(kTagWidthSlider, 100);
    setSlider(kTagHeightSlider, 100);
    setText(kTagWidthField, "100");
    setText(kTagHeightField, "100");
    edit_->slantValue = 0;
    preview_->setDegreeForRotate(0);
    edit_->setRatioOfCropInfo({0, 0, 1, 1});
    preview_->setRatioOfCrop({0, 0, 1, 1});
    // Needed for the thumbnail, which changeStraighten has replaced with a turned one.
    putBackRevertCopies();
    preview_->update();
    if (hooks_.reloadPageBrowser)
        hooks_.reloadPageBrowser();
}

// Rotation has no live stage: a click starts the run at once. A left turn is stored as 270, and a
// model is created if no group has been opened.
void EditImageCntlr::changeRotate(int tag) {
    if (tag <= 0)
        return;
    if (!edit_)
        edit_ = std::make_unique<EditImageInfoModel>();
    edit_->rotateValue = tag == kTagRotateRight ? 90 : 270;
    edit_->imageProcessType = 2;
    runEngine(false);
}

// Goes through the same run as an edit, with the engine restoring the original images instead of
// applying the model.
void EditImageCntlr::revertOrigin() {
    runEngine(true);
}

// --- Editing runs ------------------------------------------------------------------

namespace {

// The engine's host on the editing thread: every window change is done on
// the main thread, and waited for.
class ThreadHost final : public PageEditHost {
public:
    // The hooks are held as a copy, so they outlast the controller, and the shared flag says
    // whether they may still be called.
    ThreadHost(QObject* context, std::shared_ptr<bool> alive, EditImageCntlr::Hooks hooks)
        : context_(context), alive_(std::move(alive)), hooks_(std::move(hooks)) {}

    // Waits until the main thread has run the function, which is why callers may capture their
    // locals by reference. It must be called from another thread, because a blocking call to one's
    // own thread would deadlock.
    template <class F> void onMain(F f) {
        QMetaObject::invokeMethod(
            context_, [&] { f(); }, Qt::BlockingQueuedConnection);
    }
    // The flag is read inside the main-thread call, right before the hook, so the controller
    // cannot go away between the two. If it is gone, the list stays empty.
    std::vector<int64_t> selectedPages() override {
        std::vector<int64_t> pages;
        onMain([&] {
            if (*alive_ && hooks_.selectedPages)
                pages = hooks_.selectedPages();
        });
        return pages;
    }
    // The page stays null when the controller is gone or there is no hook for it.
    std::shared_ptr<ImageInfoModel> imgInfoAtIndex(int64_t index) override {
        std::shared_ptr<ImageInfoModel> page;
        onMain([&] {
            if (*alive_ && hooks_.pageRecord)
                page = hooks_.pageRecord(index);
        });
        return page;
    }
    void setThumbnail(int64_t index, const BitmapRef& thumbnail) override {
        onMain([&] {
            if (!*alive_ || !hooks_.pageItem)
                return;
            if (auto item = hooks_.pageItem(index))
                item->dispImage.set(thumbnail);
        });
    }
    // The 126x126 box remains the answer when the hook cannot be asked.
    PixelSize thumbnailBox(bool isBW) override {
        PixelSize box{126, 126};
        onMain([&] {
            if (*alive_ && hooks_.thumbnailBox)
                box = hooks_.thumbnailBox(isBW);
        });
        return box;
    }
    void progress(int32_t done, int32_t total) override {
        onMain([&] {
            if (*alive_ && hooks_.setProgress && hooks_.localized)
                hooks_.setProgress(
                    FormatText(hooks_.localized("EditingState_Editing"), {int64_t(done), int64_t(total)}),
                    "");
        });
    }
    void reloadPageBrowser() override {
        onMain([&] {
            if (*alive_ && hooks_.reloadPageBrowser)
                hooks_.reloadPageBrowser();
        });
    }
    // The exception travels as a pointer, since it was raised on the editing thread and is shown
    // on the main one.
    void showErrorPanel(std::exception_ptr error) override {
        onMain([&] {
            if (*alive_ && hooks_.showErrorPanel)
                hooks_.showErrorPanel(error);
        });
    }
    void finish() override {} // done by the controller once the thread ends
    // Sleeps on the thread that calls it, so a pause in the engine does not hold up the window.
    void pause(double seconds) override {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }

private:
    QObject* context_;
    std::shared_ptr<bool> alive_;
    EditImageCntlr::Hooks hooks_;
};

} // namespace

// One run at a time: calls made while one is going are ignored until finishRun clears the flag.
// The progress text and window come up before the thread starts.
void EditImageCntlr::runEngine(bool revert) {
    if (running_)
        return;
    running_ = true;
    if (hooks_.setProcCancelEnabled)
        hooks_.setProcCancelEnabled(false);
    if (hooks_.setProgress && hooks_.localized) {
        const int64_t selected = hooks_.selectedPages ? int64_t(hooks_.selectedPages().size()) : 0;
        hooks_.setProgress(FormatText(hooks_.localized("EditingState_Editing"), {int64_t(0), selected}), "");
    }
    if (hooks_.startProcWindow)
        hooks_.startProcWindow();
    // The thread takes the edit; the panel keeps a fresh one until it is re-opened.
    auto edit = std::shared_ptr<EditImageInfoModel>(edit_.release());
    // No model exists when no group is open, as when the originals are restored, so the thread
    // gets a default one.
    if (!edit)
        edit = std::make_shared<EditImageInfoModel>();
    // Controls used during the run write to this new model, so the two threads do not share one.
    edit_ = std::make_unique<EditImageInfoModel>();
    // The application object is the context rather than this controller, because the thread may
    // outlast the controller and its calls still need somewhere to run.
    auto host = std::make_shared<ThreadHost>(qApp, alive_, hooks_);
    QPointer<EditImageCntlr> self(this);
    // Being detached, the thread keeps the host and the edit alive through its own shared
    // pointers. The weak pointer to the controller is tested later, on the main thread.
    std::thread([host, edit, revert, self] {
        if (revert)
            PageEditEngine::revertOriginImages(*host);
        else
            PageEditEngine::executeAllImageProcess(*host, *edit);
        // Queued without waiting, so the thread can end at once and finishRun runs on the main
        // thread.
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self)
                    self->finishRun();
            },
            Qt::QueuedConnection);
    }).detach();
}

void EditImageCntlr::finishRun() {
    running_ = false;
    // The preview shows the page as it now is, and the open group starts anew on it.
    edit_.reset();
    // The copies are dropped, not put back. If they were still held, startOrEndEditImage below
    // would restore them over the result of the run.
    preImagePanelModel_.reset();
    revertPreviewImage_.reset();
    revertPreThumbImage_.reset();
    if (hooks_.resetZoom)
        hooks_.resetZoom();
    else if (preview_)
        preview_->setScaleValue(1.0);
    // Must come before the group is restarted, which takes its new starting copies from the
    // preview picture.
    if (hooks_.rebuildPreview)
        hooks_.rebuildPreview();
    // Null restarts the group that is open, keeping the tone segment. With none open it just
    // clears the edit state.
    startOrEndEditImage(nullptr);
    if (hooks_.endProcWindow)
        hooks_.endProcWindow();
}

} // namespace pgw
