// The page editor on the scan screen: the sliding editing column with its
// three groups (image processing, transform, rotate) as an accordion, the
// controls of each group by tag, the live picture on the preview and the
// page's thumbnail, and the hand-over of an applied edit to the engine,
// which runs it over the selected pages on a thread of its own behind the
// progress window.  Live changes run on a screen-sized copy of the page
// (the preview's own picture) and are drawn at most once per frame; the
// page's files change only when an edit is applied.  Main thread only.
#pragma once

#include "PreviewBaseView.h"

#include "app/controller/editing/PageEditEngine.h"
#include "app/foundation/EditImageInfoModel.h"
#include "app/foundation/PanelModel.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <string>

class KdButton;
class KdSlider;
class QAbstractButton;
class QLineEdit;

namespace pgw {

class EditImageCntlr final : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // The page shown in the preview (-1: none), the page items and records.
        std::function<int64_t()> shownPageIndex;
        std::function<std::shared_ptr<PanelModel>(int64_t)> pageItem;
        std::function<std::shared_ptr<ImageInfoModel>(int64_t)> pageRecord;
        std::function<std::vector<int64_t>()> selectedPages;
        std::function<int64_t()> pageCount;
        std::function<void()> reloadPageBrowser;
        // The picture the preview shows, as the preview feed made it.
        std::function<BitmapRef()> previewPicture;
        // The preview's picture of the shown page made anew, fitted.
        std::function<void()> rebuildPreview;
        // The preview back to zoom 1, no angle and the whole page, with the
        // zoom slider; none: the preview alone.
        std::function<void()> resetZoom;
        std::function<PixelSize(bool isBW)> thumbnailBox;
        // The progress window: its lines, shown, closed, its cancel button.
        std::function<void(const std::string&, const std::string&)> setProgress;
        std::function<void()> startProcWindow;
        std::function<void()> endProcWindow;
        std::function<void(bool)> setProcCancelEnabled;
        std::function<void(std::exception_ptr)> showErrorPanel;
        // At most one accepted animation per 0.7 s.
        std::function<bool()> isValidAnimation;
        // The running job has an editing step: a 42-point strip stays when hidden.
        std::function<bool()> jobHasEditing;
        std::function<std::string(const std::string&)> localized;
    };

    // `scanContent`: the scan screen holding the editing column and its groups.
    EditImageCntlr(QWidget* scanContent, PreviewBaseView* preview, Hooks hooks);
    ~EditImageCntlr() override;

    // --- The column and its groups ---------------------------------------
    void initEditImageView();
    // With a sender the column toggles; else `show` decides.
    void showHideEditImageDisplay(QObject* sender, bool show, bool animate);
    bool isEditImageDisplayShown() const;
    // Opens or closes the group of `header` (4100, 4200, 4300); none closes the open one.
    void updateEditImageViews(QAbstractButton* header, bool animate);
    // 0 image processing, 1 transform, 2 rotate; -1 none.
    int openGroup() const;

    // --- Edits ---------------------------------------------------------------
    bool isEditingImage() const;
    void startEndEditImage(QAbstractButton* toggle);
    // Ends the edit and opens the wanted group anew (none: the open group, for a new page).
    void startOrEndEditImage(QAbstractButton* toggle);
    void cancelEditingImage();
    void revertEditingImage();
    const EditImageInfoModel* editImageInfoModel() const { return edit_.get(); }

    // The actions, by the control that sent them.
    void changeImageProcMode(int segment);
    void changeSampleThumbnail(int sampleTag);
    void changeBriCont(int tag);
    void changeGrayBW(int tag);
    void revertOrDoneImageProc(int tag);
    void changeStraighten(int tag);
    void changeTrimming(int tag);
    void revertOrDoneTransform(int tag);
    void changeRotate(int tag);
    void revertOrigin();

    // The live picture now, instead of at the next frame.
    void renderNow();
    bool isRenderPending() const { return renderTimer_.isActive(); }
    // An applied edit or a revert to the scan is running on its thread.
    bool isRunning() const { return running_; }
    QWidget* control(int tag) const;

private:
    struct Group {
        QWidget* shrink = nullptr;
        QWidget* header = nullptr;
        QWidget* back = nullptr;
        QWidget* content = nullptr;
        int32_t contentHeight = 0;
    };

    void buildSampleButtons();
    void connectControls();
    void setUpProcSampleBtn(const BitmapRef& thumbnail);
    void selectByImgSampleType(int sample);
    void scheduleRender();
    void showPicture(const BitmapRef& picture, const std::string& operations);
    void putBackRevertCopies();
    void runEngine(bool revert);
    void finishRun();
    int32_t shownBpp() const;
    bool canRender() const;
    bool hasEdit() const;
    void setText(int tag, const std::string& text);
    void setSlider(int tag, double value);
    double sliderValue(int tag) const;
    std::string text(int tag) const;
    QAbstractButton* button(int tag) const;

    QPointer<QWidget> scan_;
    QPointer<PreviewBaseView> preview_;
    Hooks hooks_;
    std::array<Group, 3> groups_;
    QWidget* column_ = nullptr;    // _Scan_ImageProc_BaseView
    QWidget* columnSub_ = nullptr; // _Scan_ImageProc_SubView
    QWidget* procSub_ = nullptr;   // _Image_Proc_SubView
    QWidget* typical_ = nullptr;
    QWidget* custom_ = nullptr;
    std::array<KdButton*, 9> samples_{};

    // The edit state: all empty while no group is open.
    std::unique_ptr<EditImageInfoModel> edit_;
    std::shared_ptr<PanelModel> preImagePanelModel_;
    BitmapRef revertPreviewImage_;
    BitmapRef revertPreThumbImage_;
    int64_t editedIndex_ = -1;

    QTimer renderTimer_;
    bool running_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace pgw
