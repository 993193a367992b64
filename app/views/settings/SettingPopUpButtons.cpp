/*
 * Fills combo boxes whose items carry a settings value as their Qt item data, so a choice is
 * stored and found again by tag, whatever row it sits in. The base class keeps the source images
 * in a list beside Qt's items, which hold only rendered icons; a menu can so be read out and put
 * back with title, tag and image together. The simple classes run once over a vocabulary table.
 * The file-format and output-type menus are rebuilt from a stored base list through setMenuItems,
 * with signals blocked, and a caller that needs a certain item selected must select it after the
 * rebuild.
 */
#include "app/views/settings/SettingPopUpButtons.h"

#include "KdUI.h"
#include "app/foundation/ErrorKey.h"
#include "app/foundation/KD_Func.h"
#include "app/foundation/KD_Message.h"
#include "app/foundation/Localization.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "app/views/settings/SettingVocabulary.h"
#include "ui/ImageUtils.h"
#include "ui/NamedImageStore.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace pgw {

namespace {

// Menu icons are 16 points square.
constexpr qreal kMenuIconSide = 16.0;
// Room beside the title for the arrow and the icon of a pop-up.
constexpr int kPopUpChrome = 48;
// The skin's part that stands for a plug-in without an icon of its own.
constexpr int32_t kPluginImagePart = 13;

// Renders the image at single and double scale, so Qt has a bitmap for both kinds of display. No
// image gives a null icon.
QIcon iconOf(const qx::ui::ImageRef& image) {
    QIcon icon;
    if (image) {
        for (qreal scale : {1.0, 2.0})
            icon.addPixmap(QPixmap::fromImage(image->render(scale)));
    }
    return icon;
}

qx::ui::ImageRef menuIcon(const qx::ui::ImageRef& image) {
    return image ? qx::ui::imageForMenuIcon(image) : nullptr;
}

qx::ui::ImageRef namedMenuIcon(const char* name) {
    return menuIcon(qx::ui::NamedImageStore::shared().imageNamed(name));
}

qx::ui::ImageRef folderIcon(const std::optional<std::string>& folder) {
    return folder ? menuIcon(qx::ui::fileIcnImage(QString::fromStdString(*folder))) : nullptr;
}

// A template because the vocabulary tables differ in type; a row only needs a key and a tag.
template <class Table> void addRows(KdSettingPopUpButton& popUp, const Table& table) {
    for (const auto& row : table)
        popUp.addMenuItem(KdSettingPopUpButton::localized(row.key), row.tag);
}

} // namespace

KdSettingPopUpButton::KdSettingPopUpButton(QWidget* parent) : QComboBox(parent) {
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

// A null or empty key gives an empty title. Without a string table the key itself is shown, so the
// item stays recognisable.
QString KdSettingPopUpButton::localized(const char* key) {
    if (!key || !*key)
        return {};
    auto strings = Localization::main();
    return QString::fromStdString(strings ? strings->localizedString(key) : std::string(key));
}

void KdSettingPopUpButton::addMenuItem(const QString& title, int32_t tag, const qx::ui::ImageRef& icon) {
    // Brings the image list to the item count first, so that the new image lands at the new item's
    // index even if items were added or removed through QComboBox directly.
    icons_.resize(size_t(count()));
    icons_.push_back(icon);
    if (icon)
        addItem(iconOf(icon), title, tag);
    else
        addItem(title, tag);
}

bool KdSettingPopUpButton::selectItemWithTag(int32_t tag) {
    // An unknown tag gives index -1, which clears the selection: the earlier choice is lost, not
    // kept.
    const int index = indexOfItemWithTag(tag);
    setCurrentIndex(index);
    return index >= 0;
}

std::optional<int32_t> KdSettingPopUpButton::selectedTag() const {
    // Absence needs a value of its own, since -1 is a real tag: the folder item of the output
    // types carries it.
    if (currentIndex() < 0)
        return std::nullopt;
    return itemData(currentIndex()).toInt();
}

int32_t KdSettingPopUpButton::indexOfItemWithTag(int32_t tag) const {
    return findData(tag);
}

std::vector<int32_t> KdSettingPopUpButton::itemTags() const {
    std::vector<int32_t> tags;
    for (int i = 0; i < count(); ++i)
        tags.push_back(itemData(i).toInt());
    return tags;
}

std::vector<PopUpItem> KdSettingPopUpButton::menuItems() const {
    std::vector<PopUpItem> items;
    for (int i = 0; i < count(); ++i) {
        // The image list may be shorter than the menu when items came in through QComboBox itself;
        // those items are returned without an image.
        items.push_back(
            {itemText(i), itemData(i).toInt(), size_t(i) < icons_.size() ? icons_[size_t(i)] : nullptr});
    }
    return items;
}

void KdSettingPopUpButton::setMenuItems(const std::vector<PopUpItem>& items) {
    // Emptying and refilling moves the current index. Blocked signals keep listeners from taking
    // that for a choice by the user.
    const QSignalBlocker quiet(this);
    removeAllItems();
    for (const auto& item : items)
        addMenuItem(item.title, item.tag, item.icon);
}

void KdSettingPopUpButton::sizeToFitTitles() {
    const QFontMetrics metrics(font());
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    // With a widest title of 100 points the button needs 148: a width of 120 grows to 148, a width
    // of 200 stays.
    const int needed = widest + kPopUpChrome;
    if (needed > width())
        resize(needed, height());
}

ColorModePopUpButton::ColorModePopUpButton(bool isPhotoModeSupported, QWidget* parent)
    : KdSettingPopUpButton(parent) {
    for (const auto& row : vocab::sColorModeInfo) {
        const bool photo = row.tag == vocab::kColorModeColorPhoto || row.tag == vocab::kColorModeGrayPhoto;
        // Photo rows are left out, not disabled, so selecting a photo tag on such a button finds
        // nothing and clears the selection.
        if (!photo || isPhotoModeSupported)
            addMenuItem(localized(row.key), row.tag);
    }
}

PaperSizePopUpButton::PaperSizePopUpButton(QWidget* parent) : KdSettingPopUpButton(parent) {
    addRows(*this, vocab::sPaperSizeInfo);
}

ResolutionPopUpButton::ResolutionPopUpButton(QWidget* parent) : KdSettingPopUpButton(parent) {
    addRows(*this, vocab::sResolutionInfo);
}

ScanSidePopUpButton::ScanSidePopUpButton(QWidget* parent) : KdSettingPopUpButton(parent) {
    addRows(*this, vocab::sScanSideInfo);
}

SkewPopUpButton::SkewPopUpButton(QWidget* parent) : KdSettingPopUpButton(parent) {
    addRows(*this, vocab::sSkewInfo);
}

FileFormatPopUpButton::FileFormatPopUpButton(QWidget* parent) : KdSettingPopUpButton(parent) {
    std::vector<PopUpItem> base;
    for (const auto& row : vocab::sFileFormatInfo)
        base.push_back({localized(row.key), row.tag, namedMenuIcon(row.image)});
    // The base menu must be the first entry: addOtherMenu takes its items from the front and
    // refuses to work without it there.
    menus_.push_back({kBaseMenuKey, base});
    current_ = kBaseMenuKey;
    setMenuItems(base);
}

void FileFormatPopUpButton::addOtherMenu(const std::vector<int32_t>& formatTags,
                                         const std::string& pluginID) {
    if (pluginID.empty() || menus_.empty() || menus_.front().key != kBaseMenuKey)
        return;
    Menu menu{pluginID, {}};
    // Walks the base menu and not the given tags, so the plug-in's menu keeps the base order,
    // shares its titles and icons, and drops tags the base does not know.
    for (const auto& item : menus_.front().items) {
        if (std::find(formatTags.begin(), formatTags.end(), item.tag) != formatTags.end())
            menu.items.push_back(item);
    }
    menus_.push_back(std::move(menu));
}

void FileFormatPopUpButton::changeMenuByPluginID(const std::optional<std::string>& pluginID) {
    const std::string key = pluginID && !pluginID->empty() ? *pluginID : std::string(kBaseMenuKey);
    auto it = std::find_if(menus_.begin(), menus_.end(), [&](const Menu& m) { return m.key == key; });
    // The menu stays, and so does the current key, so currentMenuKey still names what is shown.
    if (it == menus_.end())
        return;
    current_ = it->key;
    setMenuItems(it->items);
}

void FileFormatPopUpButton::removeMenuByPluginID(const std::string& pluginID) {
    auto it = std::find_if(menus_.begin(), menus_.end(), [&](const Menu& m) { return m.key == pluginID; });
    if (it == menus_.end() || it->key == kBaseMenuKey)
        return;
    // A menu on show gives way to the base menu before it is erased. The switch changes only the
    // items and the current key, not the list of menus, so the iterator is still valid for the
    // erase.
    if (current_ == pluginID)
        changeMenuByPluginID(std::nullopt);
    menus_.erase(it);
}

FileSavePopUpButton::FileSavePopUpButton(QWidget* parent) : KdSettingPopUpButton(parent) {
    // Indexed by the row's tag: 0 is Pictures, 1 Documents and 2 Desktop, so this order must match
    // the vocabulary table.
    const std::optional<std::string> folders[] = {
        KD_Func::defaultPictureFolder(), KD_Func::defaultDocumentFolder(), KD_Func::defaultDesktopPath()};
    for (const auto& row : vocab::sFileSaveInfo) {
        // The command to choose a folder gets a blank image of menu-icon size, so its title lines
        // up with the others.
        qx::ui::ImageRef icon;
        if (row.tag < 3)
            icon = folderIcon(folders[row.tag]);
        else if (row.tag == vocab::kSaveTypeOwnFolder)
            icon = menuIcon(qx::ui::defaultOSFolderIcnImage());
        else
            icon = std::make_shared<qx::ui::Image>(QSizeF(kMenuIconSide, kMenuIconSide));
        addMenuItem(localized(row.key), row.tag, icon);
    }
}

FileNameDateTimePopUpButton::FileNameDateTimePopUpButton(QWidget* parent)
    : FileNameDateTimePopUpButton(PgwUtilsMethod::isEqualToLocaleStr("ja"), parent) {}

FileNameDateTimePopUpButton::FileNameDateTimePopUpButton(bool isJapanese, QWidget* parent)
    : KdSettingPopUpButton(parent) {
    // Relies on the Japanese form being the last row of the table; other languages stop one row
    // short.
    const size_t rows =
        isJapanese ? vocab::sFileNameDateTimeInfo.size() : vocab::sFileNameDateTimeInfo.size() - 1;
    for (size_t i = 0; i < rows; ++i)
        addMenuItem(localized(vocab::sFileNameDateTimeInfo[i].key), vocab::sFileNameDateTimeInfo[i].tag);
}

FileNameNumberPopUpButton::FileNameNumberPopUpButton(QWidget* parent) : KdSettingPopUpButton(parent) {
    addRows(*this, vocab::sFileNameNumberInfo);
}

PDFCompPopUpButton::PDFCompPopUpButton(QWidget* parent) : KdSettingPopUpButton(parent) {
    addRows(*this, vocab::sPDFCompPopInfo);
}

PDFOCRLangPopUpButton::PDFOCRLangPopUpButton(QWidget* parent) : KdSettingPopUpButton(parent) {
    addRows(*this, vocab::sPDFOCRLangInfo);
    // Qt selects the first item added to an empty combo box, so the default language is set
    // explicitly.
    selectItemWithTag(vocab::kOCRLangEnglish);
}

bool PDFOCRLangPopUpButton::isConvertableWithPDFA(int32_t language) {
    return vocab::isConvertableWithPDFA(language);
}

void PDFOCRLangPopUpButton::remakeMenuList(bool isPDFA, int32_t language) {
    // A disabled or still empty pop-up is not restricted: it gets the full list and keeps the
    // language asked for, without an error.
    const bool restricted = isPDFA && isEnabled() && count() > 0;
    if (restricted && !isConvertableWithPDFA(language)) {
        Dict info;
        // The message names the language by the title on show, so it must be built before the
        // items are removed.
        info.emplace(ErrorKey::kOCRLangSettingKey, Value(currentText().toStdString()));
        KD_Message::showErrorPanel(ErrorKey("Err_NotCreatePdfAFromOCRLang", std::move(info)));
        language = vocab::kOCRLangEnglish;
    }
    const QSignalBlocker quiet(this);
    removeAllItems();
    for (const auto& row : vocab::sPDFOCRLangInfo) {
        if (!restricted || isConvertableWithPDFA(row.tag))
            addMenuItem(localized(row.key), row.tag);
    }
    selectItemWithTag(language);
}

OutputTypePopUpButton::OutputTypePopUpButton(QWidget* parent) : KdSettingPopUpButton(parent) {
    baseMenu_ = {{localized("OutputType_ToFile"), -1, namedMenuIcon("icn_folder")}};
    setMenuItems(baseMenu_);
}

void OutputTypePopUpButton::remakeMenuList(const std::vector<Plugin>& plugins) {
    // Starts from the base menu each time, so plug-ins from an earlier call do not pile up.
    std::vector<PopUpItem> items = baseMenu_;
    for (const auto& plugin : plugins) {
        qx::ui::ImageRef icon;
        // A path to a readable picture gives that picture. Any other path, such as a folder or a
        // file Qt cannot decode, gives the icon of the file itself.
        if (plugin.iconPath && !plugin.iconPath->empty()) {
            const QString path = QString::fromStdString(*plugin.iconPath);
            QImage picture;
            if (QFileInfo(path).isFile() && picture.load(path))
                icon = qx::ui::Image::fromBitmaps({picture});
            else
                icon = qx::ui::fileIcnImage(path);
        }
        if (!icon)
            icon = KdUI::imagePartsAtTag(kPluginImagePart);
        if (icon) {
            // The size is set on a remade image, so the one received from the skin or the file
            // lookup is not the one resized.
            icon = qx::ui::remakeNewImage(icon);
            icon->setSize(QSizeF(kMenuIconSide, kMenuIconSide));
        }
        // The tag is the plug-in's index in the controller's list, not its row: with one base
        // item, the plug-in at index 0 sits in row 1.
        items.push_back({QString::fromStdString(plugin.title.value_or("")), plugin.index, menuIcon(icon)});
    }
    setMenuItems(items);
}

ScanBtnStatusPopUpButton::ScanBtnStatusPopUpButton(bool isSupportedMultiDeviceBtns, QWidget* parent)
    : KdSettingPopUpButton(parent) {
    addMenuItem(localized("NotAllocBtn"), vocab::sScanBtnStatusInfo[0]);
    // With a single button there is just one choice beside "not allocated", tagged 1.
    if (!isSupportedMultiDeviceBtns) {
        addMenuItem(localized("StartButton"), 1);
        return;
    }
    auto strings = Localization::main();
    for (size_t i = 1; i < vocab::sScanBtnStatusInfo.size(); ++i) {
        // The number shown is the position in the table, while the tag is the table's value at
        // that position; the two need not be equal. Without a string table the bare number is the
        // title.
        const std::string title =
            strings ? strings->localizedFormat("PanelMenu_JobNum_Format", int64_t(i)) : std::to_string(i);
        addMenuItem(QString::fromStdString(title), vocab::sScanBtnStatusInfo[i]);
    }
}

} // namespace pgw
