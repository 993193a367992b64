// The main window's browsers filled with the factory presets: the input,
// output and job panels at each tile size, a selection, the hover tools of
// a large job, and the page thumbnails of a scan with the shown page.
#include "ArtworkCatalog.h"
#include "BrowserDataSource.h"
#include "Gallery.h"
#include "PanelIBCell.h"
#include "PreviewFeed.h"
#include "app/foundation/AppBundle.h"

#include <QPainter>
#include <QTimer>

#include <filesystem>

namespace {

using namespace pgw;

// The resources of the source tree when the gallery does not run installed.
void useResources() {
    const std::string presets = AppBundle::main()->resourcePath + "/presets";
    if (!std::filesystem::exists(presets)) {
        // The bundle is copied and just its resource path replaced, so its other settings carry
        // over.
        AppBundle b = *AppBundle::main();
        b.resourcePath = PGW_SOURCE_RESOURCES;
        AppBundle::setMain(std::move(b));
    }
    ArtworkCatalog::install();
}

// Turns a named factory list into shared model objects through the panel class's own conversion,
// then loads the titles for the whole list. Panel has to match the kind of list that the name
// stands for; nothing here checks it.
template <class Panel> std::vector<std::shared_ptr<Panel>> presets(const char* name) {
    const Value list(AppModel::factoryPresetList(name));
    auto panels = Panel::modelListFromDictList(&list);
    PanelModel::loadLocalizedTitle(panels);
    return panels;
}

// A page as the transfer worker's thumbnail would show it: text lines, a rule, a photo.
BitmapRef pageThumbnail(int number, bool landscape) {
    QImage page(landscape ? QSize(300, 212) : QSize(212, 300), QImage::Format_RGB888);
    page.fill(QColor(0xfb, 0xfb, 0xf8));
    QPainter p(&page);
    p.setPen(QColor(0x30, 0x30, 0x30));
    QFont font = p.font();
    font.setPixelSize(22);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(16, 12, 180, 30), Qt::AlignLeft, QString("Page %1").arg(number));
    // The lines stop 90 pixels above the bottom to keep clear of the photo, which starts at 80. A
    // portrait page gets lines from y = 56 to 200, a landscape one from 56 to 116.
    for (int y = 56; y < page.height() - 90; y += 12) {
        // The remainder gives ragged line ends that are the same on each run: page 1 at y = 56
        // loses 405 % 60 = 45 pixels, leaving 212 - 32 - 45 = 135.
        p.fillRect(QRect(16, y, page.width() - 32 - (y * 7 + number * 13) % 60, 4), QColor(0x80, 0x80, 0x80));
    }
    // The product is taken before the remainder, so pages 1, 2 and 3 get lightness 120, 140 and
    // 100, and then the cycle repeats.
    p.fillRect(QRect(16, page.height() - 80, page.width() / 2, 60),
               QColor(0x5b, 0x8d, 0xef).lighter(100 + 20 * number % 60));
    p.end();
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->width = page.width();
    bitmap->height = page.height();
    bitmap->bitsPerPixel = 24;
    bitmap->bytesPerRow = page.width() * 3;
    // Rows are copied one by one because QImage may pad a scan line to four bytes, while the
    // bitmap is packed at width * 3. The widths used here, 636 and 900 bytes, need no padding, but
    // another width could.
    for (int y = 0; y < page.height(); ++y) {
        const uchar* row = page.constScanLine(y);
        bitmap->pixels.insert(bitmap->pixels.end(), row, row + bitmap->bytesPerRow);
    }
    return bitmap;
}

// Builds everything in its constructor: presets into the model, tile images, views stacked from
// top to bottom, then the data source and the reloads. The order of views_ matters, because later
// steps index it: 0 is the large input row, 1 the small one, then outputs and jobs. The thumbnails
// are kept apart in pages_. Views are child widgets and are held here as plain pointers.
class BrowsersPage : public QWidget {
public:
    BrowsersPage() {
        useResources();
        model_ = std::make_shared<AppModel>();
        model_->inputModel_List.set(presets<InputModel>("Preset_InputList"));
        model_->outputModel_List.set(presets<OutputModel>("Preset_OutputList"));
        model_->jobModel_List.set(presets<JobModel>("Preset_JobList"));
        records_ = std::make_shared<PageRecordVector>();
        source_ = std::make_unique<BrowserDataSource>(model_, records_, BrowserDataSource::Hooks{});
        PanelIBCell::setContext({{}, [] { return true; }});

        const auto inputs = model_->inputModel_List.get();
        const auto outputs = model_->outputModel_List.get();
        auto jobs = model_->jobModel_List.get();
        if (!inputs.empty()) {
            inputs.front()->isSelected = true;
        }
        for (size_t i = 0; i < outputs.size() && i < 2; ++i) {
            outputs[i]->isSelected = true;
        }
        if (!jobs.empty()) {
            jobs.front()->scanBtnStatus = 2;
        }
        // A job with three outputs beside the presets' one-output jobs.
        if (!jobs.empty() && outputs.size() >= 3) {
            // The job and its outputs are copies, so changing the title, status or output list
            // leaves the preset job as it was.
            auto three = jobs.front()->copy();
            three->jobOutputModel_List.set({outputs[0]->copy(), outputs[2]->copy(), outputs[1]->copy()});
            three->setDispTitle("Three outputs");
            three->scanBtnStatus = 4;
            auto list = jobs;
            list.push_back(three);
            model_->jobModel_List.set(list);
            // The local list must follow the model's, since the tile images below are made from it
            // and would otherwise miss the new job.
            jobs = list;
        }

        int y = 8;
        // Places a caption and the view 22 pixels below it, then moves y past both. The first view
        // sits at 30 with height 210, so the next caption lands at 254. The final y becomes the
        // page height.
        const auto browser = [&](const QString& caption, int height, auto* view, uint32_t shadow) {
            galleryCaption(caption, this, true)->move(12, y);
            y += 22;
            view->setParent(this);
            view->setGeometry(12, y, 1220, height);
            view->setShadowColor(shadow);
            y += height + 14;
            return view;
        };
        // The panel browsers as the controller sets them up: each its own size type.
        PanelIBCell::createPanelImageWithList(inputs, 2);
        for (int32_t t : {2, 0}) {
            auto* in = browser(QString("Input panels, size %1 (one selected)").arg(t), t == 2 ? 210 : 130,
                               new PanelIBView, 0xE2E2E2);
            in->setSelectableNumber(1);
            in->setCellSize(PanelIBCell::makePanelSize(inputs.empty() ? nullptr : inputs.front().get(), t));
            views_.push_back(in);
        }
        PanelIBCell::createPanelImageWithList(outputs, 1);
        auto* out = browser("Output panels, size 1 (two selected)", 170, new PanelIBView, 0xE2E2E2);
        out->setSelectableNumber(3);
        out->setCellSize(QSizeF(140, 140));
        views_.push_back(out);

        // Used just for measuring: its three empty outputs make the cell size that of a
        // three-output job, and it never enters the model.
        auto job3 = std::make_shared<JobModel>();
        job3->jobOutputModel_List.set({nullptr, nullptr, nullptr});
        PanelIBCell::createPanelImageWithList(jobs, 2);
        largeJobs_ =
            browser("Job panels, size 2 (hover tools over the first)", 780, new PanelIBView, 0xF1F1F1);
        largeJobs_->setCellSize(PanelIBCell::makePanelSize(job3.get(), 2));
        views_.push_back(largeJobs_);

        pages_ = browser("Page thumbnails (pages 3 and 4 selected, page 4 in the preview, page 8 loading)",
                         380, new ImageIBView, 0xFFFFFF);
        pages_->setPictureCellSize(QSizeF(130, 130));
        for (int i = 0; i < 8; ++i) {
            auto item = std::make_shared<PanelModel>();
            // The eighth item keeps no image, which gives the loading state. Index 5, page 6, is
            // the landscape one.
            if (i < 7) {
                item->dispImage.set(pageThumbnail(i + 1, i == 5));
            }
            source_->preImageModel_List().push_back(item);
        }
        source_->preImageModel_List()[3]->isSelected = true;
        source_->setPreDisplayIndex(3);

        // The job browser takes one of the two sizes at a time, as in the
        // main window; the input browsers share one model list.
        source_->setBrowsers(views_[0], out, largeJobs_, pages_);
        for (auto* view : views_) {
            view->reloadData();
        }
        pages_->reloadData();
        // Indexes count from zero, so these are pages 3 and 4. The selection follows the reload
        // because it refers to loaded items.
        pages_->setSelectionIndexes({2, 3});
        smallInputs(inputs);
        setMinimumSize(1250, y);
        resize(1250, y);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        // Waits for the next turn of the event loop, when the show has been handled. With the page
        // as context, the call is dropped if the page is destroyed first.
        QTimer::singleShot(0, this, [this] {
            if (largeJobs_->numberOfItems() > 0) {
                largeJobs_->showTools(0);
            }
        });
    }

private:
    // Copies of the inputs for the small row, so that both sizes show at once.
    void smallInputs(const std::vector<std::shared_ptr<InputModel>>& inputs) {
        std::vector<std::shared_ptr<InputModel>> copies;
        for (const auto& in : inputs) {
            auto copy = in->copy();
            copy->isSelected = in->isSelected;
            // The size 0 image is made for the copy, so the original keeps the size 2 image that
            // the large row shows.
            PanelIBCell::createPanelImage(copy.get(), 0);
            copies.push_back(copy);
        }
        // Held as a member because the view is handed a plain pointer to it.
        smallSource_ = std::make_unique<SmallInputs>(copies);
        views_[1]->setDataSource(smallSource_.get());
        views_[1]->reloadData();
    }

    struct SmallInputs : KdIBViewDataSource {
        explicit SmallInputs(std::vector<std::shared_ptr<InputModel>> l) : list(std::move(l)) {}
        int64_t numberOfItemsInImageBrowser(KdIBView*) override { return int64_t(list.size()); }
        std::shared_ptr<PanelModel> imageBrowserItemAtIndex(KdIBView*, int64_t i) override {
            return i >= 0 && i < int64_t(list.size()) ? list[size_t(i)] : nullptr;
        }
        std::string stringForToolTip(KdIBView*, const PanelModel* item) override {
            return BrowserDataSource::toolTipForPanel(item);
        }
        std::vector<std::shared_ptr<InputModel>> list;
    };

    std::shared_ptr<AppModel> model_;
    std::shared_ptr<PageRecordVector> records_;
    std::unique_ptr<BrowserDataSource> source_;
    std::unique_ptr<SmallInputs> smallSource_;
    std::vector<PanelIBView*> views_;
    PanelIBView* largeJobs_ = nullptr;
    ImageIBView* pages_ = nullptr;
};

} // namespace

QWidget* makeBrowsersPage() {
    return new BrowsersPage;
}
