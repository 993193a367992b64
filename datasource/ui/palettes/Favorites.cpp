// Favourites: named snapshots of the whole capability pool in the
// preferences, applied from the advanced view's pop-up, kept in a modal panel.
#include "AccessFunctions.h"
#include "FStaticTextField.h"
#include "PaletteKit.h"
#include "Palettes.h"
#include "QXUIController.h"
#include "TagAccess.h"
#include "twain/CustomCapabilities.h"
#include "twain/NameSlot.h"
#include "twain/TwainHandle.h"
#include "ui/ViewTag.h"

#include <QComboBox>

#include <cstring>

using namespace qxds::ui::kit;
using qx::foundation::DictionaryRef;
using qx::foundation::Value;
namespace custom = qx::twain::custom;

namespace qxds::ui {

namespace {

constexpr const char* kFavoritesKey = "FavoriteSettings";

// The pool's record and its version now.
struct SRecord {
    // Stays 0 without a pool, and Compatible accepts no record against 0.
    int32_t version = 0;
    qx::foundation::Bytes data;
};
// FlatteningCaps writes the version through the pointer, while its handle carries the bytes, which
// are copied out under a lock so that the record doesn't depend on the handle. A null pool gives
// version 0 and no bytes; a null handle leaves just the bytes empty.
SRecord Flatten(qxds::CCapPool* pool) {
    SRecord record;
    if (pool == nullptr)
        return record;
    TwHandleOwner handle(FlatteningCaps(pool, &record.version));
    if (handle.get() != nullptr) {
        const TwHandleLock locked(handle.get());
        if (locked.bytes() != nullptr)
            record.data.assign(locked.bytes(), locked.bytes() + locked.size());
    }
    return record;
}

// The low 16 bits are compared as flags, and one shared bit is enough: stored 3 against now 2
// leaves 2 and passes, stored 1 against now 2 leaves 0 and fails. Higher bits are masked off and
// can't make a match.
bool Compatible(int64_t stored, int32_t now) {
    return (static_cast<uint32_t>(stored) & static_cast<uint32_t>(now) & 0xFFFFu) != 0;
}

} // namespace

void CPaletteSet::buildFavoritePanel() {
    mFavoriteList = std::make_unique<NamedList>();
    NamedList& l = *mFavoriteList;
    l.setUp(kFavoritesKey, 930, "Favorite", {"FavoriteSetting", "FavoriteSetting Add/Remove"});
    l.makeEntry = [this](const QString& name) { return buildFavoriteEntry(name); };
    // Both keys must be present and of the right type, because takesPart reads them with at() and
    // uses the bytes without a check of its own.
    l.wellFormed = [](const qx::foundation::Dictionary& d) {
        const auto version = d.find("DataVersion");
        const auto data = d.find("Data");
        return version != d.end() && version->second.isNumber() && data != d.end() && data->second.isData();
    };
    // Offered: a record of a version this build reads, and whole.
    l.takesPart = [this](const qx::foundation::Dictionary& d) {
        // The pool is flattened afresh at each call, so the answer follows its present state. With
        // 400 bytes now, a stored record of 400 or 500 passes and one of 399 doesn't.
        const SRecord now = Flatten(pool());
        const qx::foundation::Bytes* data = d.at("Data").bytes();
        return Compatible(d.at("DataVersion").intValue(), now.version) && data->size() >= now.data.size();
    };
    mFavoritePanel = wireNamedList(l, "FavoritePanelTitle");
}

// Writes the keys that wellFormed looks for. Without a pool the entry gets version 0, which
// Compatible refuses later.
DictionaryRef CPaletteSet::buildFavoriteEntry(const QString& name) const {
    SRecord record = Flatten(pool());
    return qx::foundation::makeDictionary({{"Name", Value(name.toStdString())},
                                           {"DataVersion", Value(record.version)},
                                           {"Data", Value::data(std::move(record.data))}});
}

// The item data matches the values changeFavoriteControls branches on: 0 for the heading, 1 for a
// stored favourite, -1 for the line that opens the panel. Rebuilding leaves the selection
// unsettled, so updateFavoriteControls has to follow.
void CPaletteSet::buildFavoriteControls() {
    auto* popup = qobject_cast<QComboBox*>(qx::ui::itemInViewFromTag(advancedView(), 50));
    // Clearing and filling move the current index, which would otherwise signal like a choice by
    // the user.
    const QSignalBlocker quiet(popup);
    popup->clear();
    popup->addItem(Text("FavoriteSetting"), 0);
    for (const Value& entry : mFavoriteList->stored(nullptr))
        popup->addItem(NamedList::nameOf(entry), 1);
    popup->insertSeparator(popup->count());
    popup->addItem(Text("FavoriteSetting Add/Remove"), -1);
}

void CPaletteSet::updateFavoriteControls() {
    auto* popup = qobject_cast<QComboBox*>(qx::ui::itemInViewFromTag(advancedView(), 50));
    // Zeroed first, so that without a pool the name reads as empty and the heading is selected.
    uint8_t slot[qx::twain::kNameSlotSize] = {};
    if (pool() != nullptr)
        GetCapStrValue(pool(), custom::CCAP_KDIM_FAVORITENAME, slot);
    {
        const QSignalBlocker quiet(popup);
        if (slot[0] == 0) {
            popup->setCurrentIndex(0);
        } else if (slot[0] == qx::twain::kFavoriteAsOpened) {
            const int at = popup->findData(-2);
            if (at >= 0)
                popup->setCurrentIndex(at);
        } else {
            const QString name = NameOf(slot);
            // A name that is no longer in the list falls back to the heading at index 0.
            int at = 0;
            for (int i = 0; i < popup->count(); ++i) {
                // The data is tested along with the text, so a favourite named like one of the
                // fixed lines can't select that line. With equal names the first wins.
                if (popup->itemData(i).toInt() == 1 && popup->itemText(i) == name) {
                    at = i;
                    break;
                }
            }
            popup->setCurrentIndex(at);
        }
    }
    SetItemEnabled(advancedView(), 50, !hasImage());
    ComKelvarDevicesQxT72FStaticTextField::syncStaticTextInView(advancedView());
}

// A missing tag counts as 0, which clears the favourite's name in the pool and leaves the other
// settings alone. Every branch ends in updateFavoriteControls, so the pop-up shows what the pool
// holds and doesn't stay on the line that was picked.
void CPaletteSet::changeFavoriteControls(std::optional<int> itemTag) {
    const int t = itemTag.value_or(0);
    uint8_t slot[qx::twain::kNameSlotSize] = {};
    if (t == 1) {
        auto* popup = qobject_cast<QComboBox*>(qx::ui::itemInViewFromTag(advancedView(), 50));
        const QString title = popup->currentText();
        for (const Value& entry : mFavoriteList->stored(nullptr)) {
            if (NamedList::nameOf(entry) != title)
                continue;
            const DictionaryRef d = entry.dictionary();
            const qx::foundation::Bytes& data = *d->at("Data").bytes();
            TwHandleOwner handle(twHandleNew(data.size()));
            {
                // The inner block ends the lock before the handle goes to UnflatteningCaps.
                const TwHandleLock locked(handle.get());
                std::memcpy(locked.bytes(), data.data(), data.size());
            }
            if (pool() != nullptr)
                UnflatteningCaps(pool(), handle.get(), static_cast<int32_t>(d->at("DataVersion").intValue()));
            // The name only when a record went in.
            qx::twain::NameToSlot(title.toStdString(), slot);
            break;
        }
        if (hooks.initBasicAndAreaPanels)
            hooks.initBasicAndAreaPanels();
        // These panels are set up again because the record may have changed any capability they
        // show, so this must come after UnflatteningCaps.
        initImageEnhanceUI();
        initToneSettingUI();
        initExtraSettingUI();
        if (hooks.initPrescanUI)
            hooks.initPrescanUI();
        // Written after the record and the panels, so it replaces whatever they left in this
        // capability. If no stored entry had the title, the slot is still zero and the name is
        // cleared.
        if (pool() != nullptr)
            SetCapStrValue(pool(), custom::CCAP_KDIM_FAVORITENAME, slot);
        updateFavoriteControls();
        return;
    }
    if (t == -1) {
        if (hooks.decideScanArea)
            hooks.decideScanArea();
        QString name;
        const int code = mFavoriteList->run(*this, &name);
        if (code == 1)
            buildFavoriteControls();
        // A code of 1 with an empty name rebuilds the list but keeps the pool's current favourite
        // name.
        if (code == 1 && !name.isEmpty()) {
            qx::twain::NameToSlot(name.toStdString(), slot);
            if (pool() != nullptr)
                SetCapStrValue(pool(), custom::CCAP_KDIM_FAVORITENAME, slot);
        }
        updateFavoriteControls();
        return;
    }
    if (pool() != nullptr)
        SetCapStrValue(pool(), custom::CCAP_KDIM_FAVORITENAME, slot);
    updateFavoriteControls();
}

} // namespace qxds::ui
