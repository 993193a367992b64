// Base of the input, output and job panels, and the item type of the panel
// and page-thumbnail browsers.  Page items are plain PanelModels with a
// thumbnail and a title of their own and no common part.
#pragma once

#include "app/foundation/Bitmap.h"
#include "app/foundation/Guarded.h"
#include "app/foundation/ImageRef.h"
#include "app/foundation/Localization.h"
#include "app/foundation/WholeModel.h"

#include <memory>
#include <string>
#include <vector>

namespace pgw {

class PanelModel {
public:
    PanelModel() = default;
    virtual ~PanelModel() = default;
    PanelModel(const PanelModel&) = delete;
    PanelModel& operator=(const PanelModel&) = delete;

    // A new panel of the receiver's own class: that class's defaults plus the
    // stored fields its kind copies.  Never selected, tile size 1, no image,
    // use count 0.
    virtual std::shared_ptr<PanelModel> copyPanel() const;
    // The common part; none for a page item.
    virtual std::shared_ptr<WholeModel> wholeModel() const { return nullptr; }
    virtual OptImage dispIcon() const { return std::nullopt; }

    // The common part's title, or the item's own title without one.
    std::string dispTitle() const;
    void setDispTitle(std::string title);

    // Replaces each panel's title by its text in the string table (preset
    // titles are keys); a title without an entry stays as it is.
    template <class Panel> static void loadLocalizedTitle(const std::vector<std::shared_ptr<Panel>>& panels) {
        auto strings = Localization::main();
        for (const auto& panel : panels) {
            panel->setDispTitle(strings->localizedString(panel->dispTitle()));
        }
    }

    // Browser item: a new identifier on every call, the plain image kind, the tile, the title.
    std::string imageUID() const;
    static constexpr const char* imageRepresentationType() { return "Bitmap"; }
    BitmapRef imageRepresentation() const { return dispImage.get(); }
    std::string imageTitle() const { return dispTitle(); }

    Guarded<BitmapRef> dispImage;      // the rendered tile (panel browsers) or thumbnail (page items)
    Guarded<OptString> dispImageTitle; // the title of an item without a common part
    int32_t panelSizeType = 1;         // 0 small, 1 middle, 2 large
    bool isSelected = false;
};

// The list conversions every panel kind offers, by the storage convention,
// over the kind's loader `Load` and saver `Save`.
template <class Panel, std::shared_ptr<Panel> (*Load)(const Dict*), void (Panel::*Save)(Dict*) const>
struct PanelList {
    // One panel per element of an array, made by the kind's loader; an
    // element that is no dictionary gives a panel with its defaults.  Empty
    // unless `list` is an array.
    static std::vector<std::shared_ptr<Panel>> modelListFromDictList(const Value* list) {
        std::vector<std::shared_ptr<Panel>> panels;
        if (!list || !list->array()) {
            return panels;
        }
        for (const Value& item : *list->array()) {
            panels.push_back(item.dict() ? Load(item.dict()) : std::make_shared<Panel>());
        }
        return panels;
    }

    // One dictionary per panel, filled by the kind's saver.
    static Array dictListFromModelList(const std::vector<std::shared_ptr<Panel>>& panels) {
        Array list;
        for (const auto& panel : panels) {
            Dict d;
            if (panel) {
                ((*panel).*Save)(&d);
            }
            list.emplace_back(std::move(d));
        }
        return list;
    }
};

} // namespace pgw
