/*
 * Feeds four browsers (inputs, outputs, jobs and scanned pages) and turns their clicks,
 * selections, removals and drags into model changes or calls to optional hooks. The three panel
 * browsers work on lists of the application model, reached through withPanelList(); the page
 * browser works on preImageModel_List_, whose order must match the page records in records_.
 * preDisplayIndex_ holds the page on show and sBeforeIndexSet_ the previous selection, and
 * together they decide when the preview is rebuilt. After a removal or move the data is changed
 * first and the browser reloaded afterwards.
 */
#include "BrowserDataSource.h"

#include "app/foundation/KD_Func.h"
#include "app/foundation/KD_Message.h"
#include "app/foundation/Localization.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QWidget>

#include <limits>

namespace pgw {

using qx::foundation::NotificationCenter;
using qx::foundation::RunLoop;

namespace {

std::string localized(const char* key) {
    return Localization::main()->localizedString(key);
}

// Both the writer of a drag and browserOfMarker() build the marker here, so the two sides cannot
// drift apart.
std::string markerOfPanelType(int32_t type) {
    return "PanelType_" + std::to_string(type);
}

std::optional<std::string> pluginString(const std::string& pluginID, int32_t type) {
    return PanelIBCell::pluginString(pluginID, type);
}

std::string inputLines(const InputModel& input) {
    return input.dispColorMode() + "\n" + input.dispPaperSize() + "\n" + input.dispResolution() + "\n" +
           input.dispReaderSide();
}

} // namespace

// A null store is replaced by an empty one, so records_ is never null and the page methods use it
// without a check.
BrowserDataSource::BrowserDataSource(std::shared_ptr<AppModel> appModel,
                                     std::shared_ptr<PageRecordStore> records, Hooks hooks)
    : appModel_(std::move(appModel)),
      records_(records ? std::move(records) : std::make_shared<PageRecordVector>()),
      hooks_(std::move(hooks)) {
    NotificationCenter::defaultCenter().addObserver(
        this, kPanelIBViewClickCellNotification, nullptr, [this](const qx::foundation::Notification& n) {
            // Stays empty when the notification has no user info or its index is not a number; the
            // handler then ignores the click.
            std::optional<int64_t> index;
            if (n.userInfo) {
                if (auto it = n.userInfo->find(kClickCellIndexKey);
                    it != n.userInfo->end() && it->second.isNumber()) {
                    index = it->second.intValue();
                }
            }
            panelIBViewClickCellNotification(n.object.identity(), index);
        });
}

// Undoes everything that could still call back: the observer and the delayed settings opening both
// hold this object. A browser is detached only while it still points here, so one that has since
// been given another data source keeps it.
BrowserDataSource::~BrowserDataSource() {
    NotificationCenter::defaultCenter().removeObserver(this);
    RunLoop::main().cancelPerforms(this);
    for (KdIBView* b :
         std::initializer_list<KdIBView*>{input_.data(), output_.data(), job_.data(), pages_.data()}) {
        if (b && b->dataSource() == this) {
            b->setDataSource(nullptr);
        }
    }
}

void BrowserDataSource::setBrowsers(PanelIBView* input, PanelIBView* output, PanelIBView* job,
                                    ImageIBView* pages) {
    input_ = input;
    output_ = output;
    job_ = job;
    pages_ = pages;
    for (KdIBView* b :
         std::initializer_list<KdIBView*>{input_.data(), output_.data(), job_.data(), pages_.data()}) {
        if (b) {
            b->setDataSource(this);
        }
    }
}

int32_t BrowserDataSource::panelTypeOfBrowser(const KdIBView* browser) const {
    // Null is turned away first, because it would compare equal to a browser that has not been
    // set. The page browser also ends as kPanelTypeNone, so callers that care about pages compare
    // with pages_ themselves.
    if (browser == nullptr) {
        return kPanelTypeNone;
    }
    if (browser == input_) {
        return kPanelTypeInput;
    }
    if (browser == output_) {
        return kPanelTypeOutput;
    }
    if (browser == job_) {
        return kPanelTypeJob;
    }
    return kPanelTypeNone;
}

// Calls fn with the list behind the browser, and not at all for a null browser, the page browser
// or a missing model. The three lists hold different model types, hence the generic callables;
// callers preset the result they want when nothing is called.
template <class Fn> void BrowserDataSource::withPanelList(KdIBView* browser, Fn fn) {
    if (!appModel_ || browser == nullptr) {
        return;
    }
    if (browser == input_) {
        fn(appModel_->inputModel_List);
    } else if (browser == output_) {
        fn(appModel_->outputModel_List);
    } else if (browser == job_) {
        fn(appModel_->jobModel_List);
    }
}

// --- Items ---------------------------------------------------------------------

int64_t BrowserDataSource::numberOfItemsInImageBrowser(KdIBView* browser) {
    // The null check matters while no page browser is set: null would equal pages_ and be given
    // the page count.
    if (browser != nullptr && browser == pages_) {
        return int64_t(preImageModel_List_.size());
    }
    int64_t n = 0;
    withPanelList(browser, [&](auto& list) { n = int64_t(list.get().size()); });
    return n;
}

std::shared_ptr<PanelModel> BrowserDataSource::imageBrowserItemAtIndex(KdIBView* browser, int64_t index) {
    if (index < 0) {
        return nullptr;
    }
    if (browser != nullptr && browser == pages_) {
        if (index >= int64_t(preImageModel_List_.size())) {
            return nullptr;
        }
        const auto& item = preImageModel_List_[size_t(index)];
        // The title is the position counted from one, renewed at every fetch. After a removal or a
        // move, a reload is therefore enough to renumber the pages: the item now at index 2 gets
        // "3".
        item->setDispTitle(std::to_string(index + 1));
        return item;
    }
    std::shared_ptr<PanelModel> item;
    withPanelList(browser, [&](auto& list) {
        const auto panels = list.get();
        if (index < int64_t(panels.size())) {
            item = panels[size_t(index)];
        }
    });
    return item;
}

// --- Clicks ------------------------------------------------------------------------

void BrowserDataSource::panelIBViewClickCellNotification(const void* object, std::optional<int64_t> index) {
    // Clicks in the input and output browsers only change their selection.
    if (job_ == nullptr || object != static_cast<const KdIBView*>(job_.data()) || !index) {
        return;
    }
    // The job flow finds no job at an index outside its list.
    if (*index < 0 || *index > int64_t(std::numeric_limits<uint32_t>::max())) {
        // The hook takes an unsigned 32-bit index, so without this check -1 would arrive as
        // 4294967295. An index past the end of the list still goes through.
        return;
    }
    if (hooks_.executeScan) {
        hooks_.executeScan(uint32_t(*index));
    }
}

void BrowserDataSource::imageBrowserCellWasDoubleClickedAtIndex(KdIBView* browser, int64_t index) {
    if (browser == nullptr || browser == pages_) {
        return;
    }
    int32_t type = panelTypeOfBrowser(browser);
    // A browser that is none of the known ones is treated as the input browser.
    if (type == kPanelTypeNone) {
        type = kPanelTypeInput;
    }
    // Postponed to a later turn of the run loop, so the settings open after the browser has
    // finished handling the double click. Type and index are captured by value, and the destructor
    // cancels the call if it is still waiting.
    RunLoop::main().performAfterDelay(this, 0.0, [this, type, index] { openSettingWindow(type, index); });
}

void BrowserDataSource::openSettingWindow(int32_t panelType, int64_t index) {
    if (hooks_.openSettingWindow) {
        hooks_.openSettingWindow(panelType, index);
    }
}

void BrowserDataSource::imageBrowserCellWasRightClickedAtIndex(KdIBView* browser, int64_t index,
                                                               QPoint globalPos) {
    const int32_t type = panelTypeOfBrowser(browser);
    // The page browser has no panel type of its own, so its cells reach the hook with
    // kPanelTypeNone. Background clicks, in contrast, are reported for the three panel browsers
    // only.
    if (hooks_.cellWasRightClicked && (type != kPanelTypeNone || (browser && browser == pages_))) {
        hooks_.cellWasRightClicked(type, index, globalPos);
    }
}

void BrowserDataSource::imageBrowserBackgroundWasRightClicked(KdIBView* browser, QPoint globalPos) {
    const int32_t type = panelTypeOfBrowser(browser);
    if (hooks_.backgroundWasRightClicked && type != kPanelTypeNone) {
        hooks_.backgroundWasRightClicked(type, globalPos);
    }
}

void BrowserDataSource::imageBrowserSelectionDidChange(KdIBView* browser) {
    // Null is let through on purpose: removePages() passes it to refresh the preview without a
    // browser event. Changes in the panel browsers have no effect here.
    if (browser != nullptr && browser != pages_) {
        return;
    }
    const IndexSet selection = pages_ ? pages_->selectionIndexes() : IndexSet{};
    const bool scanning = hooks_.isExeScningState && hooks_.isExeScningState();
    if (!scanning) {
        // -1 stands for no page on show. With a selection, the highest selected index is the first
        // choice, since the set is read from its end.
        int64_t shown = -1;
        if (!selection.empty()) {
            shown = *selection.rbegin();
            // With more pages selected than before, the newly added one is wanted. If {1, 4} grows
            // to {1, 2, 4}, the search from the end skips 4, which was there already, and settles
            // on 2. A call with a null browser keeps the highest index.
            if (browser != nullptr && selection.size() > sBeforeIndexSet_.size()) {
                // The page just added to the selection, even when not the last.
                for (auto it = selection.rbegin(); it != selection.rend(); ++it) {
                    if (!sBeforeIndexSet_.count(*it)) {
                        shown = *it;
                        break;
                    }
                }
            }
        }
        // Selecting the page already on show leaves preview, scale and edits alone; the page
        // display and the controls below are refreshed all the same.
        if (shown != preDisplayIndex_) {
            const bool editing = hooks_.isEditingImage && hooks_.isEditingImage();
            if (editing && hooks_.revertEditingImage) {
                // Edits are reverted while preDisplayIndex_ still names the page they belong to.
                hooks_.revertEditingImage();
            }
            preDisplayIndex_ = shown;
            if (hooks_.changeScale) {
                hooks_.changeScale();
            }
            if (hooks_.createPreviewImage) {
                hooks_.createPreviewImage(shown, true);
            }
            // The editing state is asked for again, because the hooks called since may have ended
            // it; the earlier answer could be out of date.
            if (hooks_.isEditingImage && hooks_.isEditingImage() && hooks_.startOrEndEditImage) {
                hooks_.startOrEndEditImage();
            }
        }
        if (hooks_.updatePageDisplay) {
            hooks_.updatePageDisplay();
        }
        if (hooks_.updateControls) {
            hooks_.updateControls();
        }
    }
    // Recorded during a scan too, so the next change is compared with the latest selection and not
    // with one from before the scan.
    sBeforeIndexSet_ = selection;
}

// --- Tool tips -----------------------------------------------------------------------

std::string BrowserDataSource::toolTipForPanel(const PanelModel* item) {
    // The casts give null for a null item as well, so a missing item falls through to the empty
    // text at the end.
    if (const auto* input = dynamic_cast<const InputModel*>(item)) {
        return inputLines(*input);
    }
    if (const auto* output = dynamic_cast<const OutputModel*>(item)) {
        const std::string pluginID = output->pluginID.valueOr(std::string());
        if (!pluginID.empty()) {
            const std::string title = pluginString(pluginID, 1).value_or(std::string());
            // A valid plug-in whose switch 10 is off shows its title alone. In the other cases the
            // file format follows on a second line, and an output without a plug-in puts its save
            // path in the title's place.
            if (output->isValidPlugin() && !PanelIBCell::pluginSwitch(pluginID, 10)) {
                return title;
            }
            return title + "\n" + output->dispFileFormatType();
        }
        return output->fileSavePath().value_or(std::string()) + "\n" + output->dispFileFormatType();
    }
    if (const auto* job = dynamic_cast<const JobModel*>(item)) {
        std::string text;
        const auto inputs = job->jobInputModel_List.get();
        // Only the first input of a job is described, while its outputs are all listed below.
        if (!inputs.empty() && inputs.front()) {
            text = inputLines(*inputs.front());
        }
        const auto outputs = job->jobOutputModel_List.get();
        const std::string label = localized("OutputType_Title");
        int number = 0;
        for (const auto& output : outputs) {
            // Counted before the null check, so a missing output keeps its number: if the second
            // of three is null, the others are still labelled 1 and 3. A single output gets no
            // number, as in "label:name" against "label1:name".
            ++number;
            if (!output) {
                continue;
            }
            const std::string pluginID = output->pluginID.valueOr(std::string());
            const std::string name = pluginID.empty() ? localized("OutputType_ToFile")
                                                      : pluginString(pluginID, 1).value_or(std::string());
            text += outputs.size() == 1 ? "\n" + label + ":" + name
                                        : "\n" + label + std::to_string(number) + ":" + name;
        }
        return text;
    }
    return {};
}

std::string BrowserDataSource::stringForToolTip(KdIBView* browser, const PanelModel* item) {
    if (panelTypeOfBrowser(browser) == kPanelTypeNone) {
        return {};
    }
    return toolTipForPanel(item);
}

// --- Removal and reordering --------------------------------------------------------

void BrowserDataSource::imageBrowserRemoveItemsAtIndexes(KdIBView* browser, const IndexSet& indexes) {
    if (browser != nullptr && browser == pages_) {
        // The hook, when set, replaces the question entirely; the panel in the lambda is shown
        // only without it, and its first button, OK, answers 1. Items of the panel browsers are
        // removed without a question from here.
        const bool confirmed = hooks_.confirmRemovePages ? hooks_.confirmRemovePages() : [] {
            PanelArgs args;
            args.title = "Confirm";
            args.localizedMessage = localized("Cnfm_ScanCancelToMainYesOrNo");
            args.button1 = "OK";
            args.button2 = "Cancel";
            args.style = KD_Message::kStyleInformational;
            args.defaultButton = 0;
            args.useKdAlert = true;
            return KD_Message::showPanel(args) == 1;
        }();
        if (confirmed) {
            removePages(indexes);
        }
        return;
    }
    removePanels(browser, indexes);
}

void BrowserDataSource::removePanels(KdIBView* browser, const IndexSet& indexes) {
    const int32_t type = panelTypeOfBrowser(browser);
    if (type == kPanelTypeNone) {
        return;
    }
    withPanelList(browser, [&](auto& list) {
        auto panels = list.get();
        // Stored plug-in settings are deleted only when exactly one output or job is removed. This
        // comes before the erasing, while the index still fits the list. A job may carry several
        // outputs, and each one with both a plug-in and a setting ID is handled.
        if ((type == kPanelTypeOutput || type == kPanelTypeJob) && indexes.size() == 1 &&
            *indexes.begin() >= 0 && *indexes.begin() < int64_t(panels.size())) {
            std::vector<std::shared_ptr<OutputModel>> outputs;
            const auto& panel = panels[size_t(*indexes.begin())];
            if (auto output = std::dynamic_pointer_cast<OutputModel>(panel)) {
                outputs.push_back(output);
            } else if (auto job = std::dynamic_pointer_cast<JobModel>(panel)) {
                outputs = job->jobOutputModel_List.get();
            }
            for (const auto& output : outputs) {
                const std::string pluginID = output ? output->pluginID.valueOr(std::string()) : std::string();
                const std::string settingID =
                    output ? output->pluginGUID.valueOr(std::string()) : std::string();
                if (!pluginID.empty() && !settingID.empty() && hooks_.deletePluginSetting) {
                    hooks_.deletePluginSetting(pluginID, settingID);
                }
            }
        }
        // Erasing from the highest index down keeps the lower ones valid. Removing {1, 3} from A B
        // C D E takes D, then B, and leaves A C E; going upwards, the second step would hit E.
        // Indexes outside the list are skipped.
        for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
            if (*it >= 0 && *it < int64_t(panels.size())) {
                panels.erase(panels.begin() + *it);
            }
        }
        // The loop worked on a copy, so the model changes here in one step.
        list.set(std::move(panels));
    });
    // The browser cannot be null here, since null has no panel type and returned at the top.
    browser->reloadData();
}

void BrowserDataSource::removePages(const IndexSet& indexes) {
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
        if (*it >= 0 && *it < int64_t(preImageModel_List_.size())) {
            preImageModel_List_.erase(preImageModel_List_.begin() + *it);
        }
    }
    // The records are the second half of each page and must lose the same indexes as the list
    // above, or later indexes would pair a thumbnail with another page's record.
    records_->withPageRecords([&](PageRecordStore::Records& records) {
        for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
            if (*it < 0 || *it >= int64_t(records.size())) {
                continue;
            }
            // The files have to be deleted before the record is erased, because the record holds
            // their paths. A page can have a raw image, an edited one, or both.
            if (const auto& page = records[size_t(*it)]) {
                // A file already gone is no error.
                if (auto raw = page->imgInfo_TmpImagePath.get()) {
                    KD_Func::isRemoveFile(*raw);
                }
                if (auto edited = page->imgInfo_DstImagePath.get()) {
                    KD_Func::isRemoveFile(*edited);
                }
            }
            records.erase(records.begin() + *it);
        }
    });
    if (!pages_) {
        return;
    }
    pages_->reloadData();
    if (!preImageModel_List_.empty()) {
        // The selection moves to the last remaining page. With three pages left that is index 2.
        pages_->setSelectionIndexes({int64_t(preImageModel_List_.size()) - 1});
        imageBrowserSelectionDidChange(nullptr);
    } else {
        // With no page left the index goes back to -1, so the first page of a later scan, index 0,
        // counts as a change and gets its preview.
        preDisplayIndex_ = -1;
        if (hooks_.clearPreviewImage) {
            hooks_.clearPreviewImage();
        }
        if (hooks_.updatePageDisplay) {
            hooks_.updatePageDisplay();
        }
    }
}

bool BrowserDataSource::imageBrowserMoveItemsAtIndexes(KdIBView* browser, const IndexSet& indexes,
                                                       int64_t destination) {
    if (browser != nullptr && browser == pages_) {
        moveItemsAtIndexes(preImageModel_List_, indexes, destination);
        records_->withPageRecords([&](PageRecordStore::Records& records) {
            // The page on show is remembered by its record, since its index may change in the
            // move. If it stood at 0 and ends up third, preDisplayIndex_ becomes 2, and the
            // preview goes on matching its page without being rebuilt.
            const std::shared_ptr<ImageInfoModel> shown =
                preDisplayIndex_ >= 0 && preDisplayIndex_ < int64_t(records.size())
                    ? records[size_t(preDisplayIndex_)]
                    : nullptr;
            // The same move as for the list above, with the same arguments, keeps both orders
            // identical.
            moveItemsAtIndexes(records, indexes, destination);
            if (shown) {
                const auto at = std::find(records.begin(), records.end(), shown);
                if (at != records.end()) {
                    preDisplayIndex_ = int64_t(at - records.begin());
                }
            }
        });
        pages_->reloadData();
        return true;
    }
    withPanelList(browser, [&](auto& list) {
        auto panels = list.get();
        moveItemsAtIndexes(panels, indexes, destination);
        list.set(std::move(panels));
    });
    if (browser) {
        browser->reloadData();
    }
    // Also true when the browser matched no list and nothing was moved.
    return true;
}

// --- Drag and drop -------------------------------------------------------------------

int BrowserDataSource::imageBrowserWriteItemsAtIndexes(KdIBView* browser, const IndexSet&, QMimeData* data) {
    if (data == nullptr || browser == nullptr) {
        return 0;
    }
    std::string marker;
    if (browser == pages_) {
        marker = kPreImageMarker;
    } else if (const int32_t type = panelTypeOfBrowser(browser); type != kPanelTypeNone) {
        marker = markerOfPanelType(type);
    } else {
        return 0;
    }
    // Only the marker: which items move is the source browser's selection.
    data->setData(kPanelTypePasteboardType, QByteArray::fromStdString(marker));
    // Reports one item written however many are dragged, because the marker stands for the whole
    // selection; 0 means that no drag data was set.
    return 1;
}

KdIBView* BrowserDataSource::browserOfMarker(const QMimeData* data) const {
    // A drag from elsewhere lacks this format and yields null, which the two callers below take as
    // not theirs. A known marker also gives null while its browser is not set.
    if (data == nullptr || !data->hasFormat(kPanelTypePasteboardType)) {
        return nullptr;
    }
    const std::string marker = data->data(kPanelTypePasteboardType).toStdString();
    if (marker == markerOfPanelType(kPanelTypeInput)) {
        return input_;
    }
    if (marker == markerOfPanelType(kPanelTypeOutput)) {
        return output_;
    }
    if (marker == markerOfPanelType(kPanelTypeJob)) {
        return job_;
    }
    if (marker == kPreImageMarker) {
        return pages_;
    }
    return nullptr;
}

Qt::DropAction BrowserDataSource::draggingUpdated(const QMimeData* data, QPoint globalPos) {
    KdIBView* source = browserOfMarker(data);
    if (source == nullptr) {
        return Qt::IgnoreAction;
    }
    // Both in the same logical screen coordinates: no density factor.
    const QRect area(source->mapToGlobal(QPoint(0, 0)), source->size());
    // A drop is accepted only over the browser the drag came from, so items can be reordered but
    // not carried into another browser. For a browser at (100, 100) sized 300 by 200, x from 100
    // to 399 is inside.
    return area.contains(globalPos) ? Qt::MoveAction : Qt::IgnoreAction;
}

void BrowserDataSource::draggingEnded(const QMimeData* data) {
    KdIBView* source = browserOfMarker(data);
    if (source == nullptr) {
        return;
    }
    // When a drag ends while another application is active, the window of the source browser is
    // brought back to the front. Drags without a known marker have already returned above.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive) {
        QWidget* window = source->window();
        window->raise();
        window->activateWindow();
    }
}

} // namespace pgw
