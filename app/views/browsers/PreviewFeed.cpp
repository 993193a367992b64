/*
 * Turns the small picture of an arriving page into an item of the page list and into the preview's
 * picture, then brings the page counter, the selection marks and the page commands into line with
 * that list. The item list and the index of the shown page belong to the data source; the feed
 * changes them there and derives the display from them. Its constructor puts callbacks into the
 * data source, so the source can ask for the same updates. There are two ways to a picture:
 * savePreviewImage takes the ready one a page carries, while createPreviewImage has one built from
 * the page's files.
 */
#include "PreviewFeed.h"

#include "PreviewPicture.h"
#include "app/foundation/Localization.h"
#include "ui/ViewTag.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QVariant>

#include <cmath>

namespace pgw {

namespace {

// The newest page stands this far below the top edge when the browser scrolls to it.
constexpr qreal kNewestPageMargin = 10;
// The scan screen's strips beside a fitted preview, and the preview's inset.
constexpr qreal kSideStrips = 97;
constexpr qreal kPreviewInset = 23;

// Without a screen the fallback of 1280 x 800 gives 1280 - 97 - 46 = 1137 by 800 - 46 = 754.
QSizeF defaultPreviewArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSizeF visible = screen ? QSizeF(screen->availableGeometry().size()) : QSizeF(1280, 800);
    return QSizeF(visible.width() - kSideStrips - 2 * kPreviewInset, visible.height() - 2 * kPreviewInset);
}

// The tagged view may be an edit field, a label or another widget, which gets a "text" property
// instead. A tag that is not found is passed over, because qobject_cast of null is null.
void setText(QWidget* content, int tag, const QString& text) {
    QWidget* view = qx::ui::itemInViewFromTag(content, tag);
    if (auto* field = qobject_cast<QLineEdit*>(view)) {
        field->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(view)) {
        label->setText(text);
    } else if (view) {
        view->setProperty("text", text);
    }
}

} // namespace

// The callbacks hold `this`, so the feed must stay at its address for as long as the source may
// call them. The two update hooks are replaced whatever they held, but a createPreviewImage hook
// that is already set is kept.
PreviewFeed::PreviewFeed(BrowserDataSource& source, ImageIBView* pages, QWidget* scanContent, Hooks hooks)
    : source_(source), pages_(pages), scanContent_(scanContent), hooks_(std::move(hooks)) {
    source_.hooks().updatePageDisplay = [this] { updatePageDisplay(); };
    source_.hooks().updateControls = [this] { updateControls(); };
    if (!source_.hooks().createPreviewImage) {
        source_.hooks().createPreviewImage = [this](int64_t index, bool fit) {
            createPreviewImage(index, fit);
        };
    }
}

void PreviewFeed::displayOfPreview(int64_t index, const std::shared_ptr<ImageInfoModel>& page) {
    if (page) {
        savePreviewImage(index, page);
    }
}

// The index is not used: the item goes to the end of the list, so items match page records only
// when pages arrive in page order.
void PreviewFeed::savePreviewImage(int64_t, const std::shared_ptr<ImageInfoModel>& page) {
    // This reference keeps the pixels alive after the page gives up its own one below.
    const BitmapRef picture = page->imgInfo_PreThumbImage.get();
    if (!picture) {
        return;
    }
    if (hooks_.setPreviewImage) {
        hooks_.setPreviewImage(
            picture, QSizeF(std::floor(double(picture->width)), std::floor(double(picture->height))),
            QSizeF(page->imgInfo_Width, page->imgInfo_Height));
    }
    // The thumbnail item shares the worker's pixels, which never change.
    auto item = std::make_shared<PanelModel>();
    item->dispImage.set(picture);
    auto& items = source_.preImageModel_List();
    items.push_back(item);
    if (pages_) {
        pages_->reloadData();
    }
    // The picture is used once. A second call with the same page finds none and returns early, so
    // no duplicate item appears.
    page->imgInfo_PreThumbImage.set(nullptr);

    // With three items in the list the shown index becomes 2, and the counter reads 3 and "/3".
    const int64_t shown = int64_t(items.size()) - 1;
    source_.setPreDisplayIndex(shown);
    if (pages_) {
        pages_->setSelectionIndexes({shown});
    }
    updatePageDisplay();
    if (hooks_.setStateInfoStrForProcWin) {
        hooks_.setStateInfoStrForProcWin(
            Localization::main()->localizedFormat("ScanState_Scning", int64_t(items.size())), std::string());
    }
    keepNewestInSight();
}

void PreviewFeed::keepNewestInSight() {
    if (!pages_ || pages_->verticalScrollBar()->maximum() <= 0 || pages_->numberOfItems() == 0) {
        return;
    }
    const QRectF last = pages_->itemFrameAtIndex(pages_->numberOfItems() - 1);
    const QRectF visible = pages_->visibleRect();
    // The union equals the visible area just when the last item lies wholly inside it, so a partly
    // hidden item also causes a scroll.
    if (visible.united(last) != visible) {
        // The item's upper edge just under the visible area's top.
        pages_->scrollToDocumentPoint(QPointF(0, last.y() + last.height() + kNewestPageMargin));
    }
}

// Trims from the end: five items against three records leave items 0 to 2. A list shorter than the
// records is left alone.
void PreviewFeed::renewTempArrayOfPre() {
    int64_t pages = 0;
    source_.pageRecords().withPageRecords(
        [&](PageRecordStore::Records& records) { pages = int64_t(records.size()); });
    auto& items = source_.preImageModel_List();
    if (int64_t(items.size()) > pages) {
        items.resize(size_t(pages));
        if (pages_) {
            pages_->reloadData();
        }
    }
    updateControls();
}

void PreviewFeed::clearPreview() {
    source_.preImageModel_List().clear();
    // The index must be -1 before updatePageDisplay runs, as that is what empties the page number
    // and leaves no page shown.
    source_.setPreDisplayIndex(-1);
    if (pages_) {
        pages_->reloadData();
    }
    if (hooks_.setPreviewImage) {
        hooks_.setPreviewImage(nullptr, QSizeF(), QSizeF());
    }
    updatePageDisplay();
    updateControls();
}

void PreviewFeed::updatePageDisplay() {
    const auto& items = source_.preImageModel_List();
    const int64_t shown = source_.preDisplayIndex();
    if (scanContent_) {
        // Indexes count from 0 and the field from 1; -1 gives 0 and therefore an empty text.
        setText(scanContent_, kTagPageNumberField, shown + 1 > 0 ? QString::number(shown + 1) : QString());
        setText(scanContent_, kTagPageCountLabel,
                items.empty() ? QString() : QStringLiteral("/%1").arg(qulonglong(items.size())));
    }
    // At most the shown item ends up marked. The repaint is skipped when no mark changed, so
    // repeated calls cost little.
    bool changed = false;
    for (size_t i = 0; i < items.size(); ++i) {
        const bool mark = int64_t(i) == shown;
        if (items[i]->isSelected != mark) {
            items[i]->isSelected = mark;
            changed = true;
        }
    }
    if (changed && pages_) {
        pages_->viewport()->update();
    }
}

void PreviewFeed::updateControls() {
    const bool any = !source_.preImageModel_List().empty();
    if (scanContent_) {
        for (int tag :
             {kTagImageProcOpen, kTagTransformOpen, kTagRotateOpen, kTagExecuteOutput, kTagRevertOrigin}) {
            if (QWidget* control = qx::ui::itemInViewFromTag(scanContent_, tag)) {
                control->setEnabled(any);
            }
        }
    }
    // With no page left there is nothing an open editing group could apply to.
    if (!any && hooks_.cancelEditingImage) {
        hooks_.cancelEditingImage();
    }
}

void PreviewFeed::setupPreviewByStartScan() {
    updatePageDisplay();
    if (source_.hooks().changeScale) {
        source_.hooks().changeScale();
    }
    updateControls();
}

} // namespace pgw

namespace pgw {

void PreviewFeed::restorePreviewByEndScan() {
    // Asking for a fitted picture gets past the check for an expanded preview and, once the
    // picture is built, sets that state back to false. An index of -1 finds no page and leaves the
    // preview as it was.
    createPreviewImage(source_.preDisplayIndex(), true);
    updatePageDisplay();
    updateControls();
}

void PreviewFeed::createPreviewImage(int64_t index, bool fit) {
    // The shared pointer is copied out of the callback, so the page stays alive while its picture
    // is built afterwards.
    std::shared_ptr<ImageInfoModel> page;
    source_.pageRecords().withPageRecords([&](PageRecordStore::Records& records) {
        if (index >= 0 && index < int64_t(records.size())) {
            page = records[size_t(index)];
        }
    });
    if (!page || (!fit && hooks_.isExpanded && hooks_.isExpanded())) {
        return;
    }
    const QSizeF area = hooks_.previewArea ? hooks_.previewArea() : defaultPreviewArea();
    const std::optional<PreviewPicture> picture = PreviewPictureBuilder::build(*page, area, fit);
    if (!picture) {
        return; // the previous preview stays
    }
    // The state goes first, so a preview that reads it while taking the picture sees the new
    // value.
    if (hooks_.setIsExpanded) {
        hooks_.setIsExpanded(picture->expanded);
    }
    if (hooks_.setPreviewImage) {
        hooks_.setPreviewImage(picture->picture, picture->fitSize, picture->realSize);
    }
}

} // namespace pgw
