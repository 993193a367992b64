// The pop-up buttons of the setting popover and the settings sheets: each
// class fills itself from its vocabulary table, tagging every item with the
// value the settings model stores.  A few rebuild themselves on demand: the
// file-format menu per output plug-in, the OCR languages for PDF/A, the
// output types from the loaded plug-ins.
#pragma once

#include "ui/Image.h"

#include <QComboBox>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pgw {

// One item of a pop-up: its title, tag and icon.
struct PopUpItem {
    QString title;
    int32_t tag = 0;
    qx::ui::ImageRef icon;
};

class KdSettingPopUpButton : public QComboBox {
    Q_OBJECT
public:
    explicit KdSettingPopUpButton(QWidget* parent = nullptr);

    void removeAllItems() {
        clear();
        icons_.clear();
    }
    void addMenuItem(const QString& title, int32_t tag, const qx::ui::ImageRef& icon = nullptr);
    // Selects the item with `tag`; with none, nothing is selected and false answers.
    bool selectItemWithTag(int32_t tag);
    // The selected item's tag; none while nothing is selected.
    std::optional<int32_t> selectedTag() const;
    int32_t indexOfItemWithTag(int32_t tag) const;
    std::vector<int32_t> itemTags() const;
    // The items as they stand, and a menu put in their place.
    std::vector<PopUpItem> menuItems() const;
    void setMenuItems(const std::vector<PopUpItem>& items);

    // Grows to fit the widest title, never shrinks.
    void sizeToFitTitles();

    // The localized text of a string-table key.
    static QString localized(const char* key);

protected:
    std::vector<qx::ui::ImageRef> icons_; // parallel to the items
};

// Colour modes; the photo modes only where the scanner supports them.
class ColorModePopUpButton final : public KdSettingPopUpButton {
public:
    ColorModePopUpButton(bool isPhotoModeSupported, QWidget* parent = nullptr);
};

class PaperSizePopUpButton final : public KdSettingPopUpButton {
public:
    explicit PaperSizePopUpButton(QWidget* parent = nullptr);
};

class ResolutionPopUpButton final : public KdSettingPopUpButton {
public:
    explicit ResolutionPopUpButton(QWidget* parent = nullptr);
};

class ScanSidePopUpButton final : public KdSettingPopUpButton {
public:
    explicit ScanSidePopUpButton(QWidget* parent = nullptr);
};

class SkewPopUpButton final : public KdSettingPopUpButton {
public:
    explicit SkewPopUpButton(QWidget* parent = nullptr);
};

// The file formats: a base menu of all four and, per output plug-in, the
// formats that plug-in accepts.
class FileFormatPopUpButton final : public KdSettingPopUpButton {
public:
    static constexpr const char* kBaseMenuKey = "FileFormatBaseMenuKey";

    explicit FileFormatPopUpButton(QWidget* parent = nullptr);
    // A menu for `pluginID` holding only the formats of `formatTags`.
    void addOtherMenu(const std::vector<int32_t>& formatTags, const std::string& pluginID);
    // Shows the menu of `pluginID` (the base menu for none or ""); an ID
    // without a menu leaves the menu as it is.
    void changeMenuByPluginID(const std::optional<std::string>& pluginID);
    void removeMenuByPluginID(const std::string& pluginID);
    // The key of the menu shown.
    const std::string& currentMenuKey() const { return current_; }

private:
    struct Menu {
        std::string key;
        std::vector<PopUpItem> items;
    };
    std::vector<Menu> menus_;
    std::string current_;
};

// Where the files go: Pictures, Documents, Desktop, the output's own folder
// (titled by the popover with its path) and the command to choose a folder.
class FileSavePopUpButton final : public KdSettingPopUpButton {
public:
    explicit FileSavePopUpButton(QWidget* parent = nullptr);
};

// Date forms of the file name; the Japanese form only in Japanese.
class FileNameDateTimePopUpButton final : public KdSettingPopUpButton {
public:
    explicit FileNameDateTimePopUpButton(QWidget* parent = nullptr);
    FileNameDateTimePopUpButton(bool isJapanese, QWidget* parent);
};

class FileNameNumberPopUpButton final : public KdSettingPopUpButton {
public:
    explicit FileNameNumberPopUpButton(QWidget* parent = nullptr);
};

class PDFCompPopUpButton final : public KdSettingPopUpButton {
public:
    explicit PDFCompPopUpButton(QWidget* parent = nullptr);
};

// Languages of the recognised text; with PDF/A only those PDF/A can carry.
class PDFOCRLangPopUpButton final : public KdSettingPopUpButton {
public:
    explicit PDFOCRLangPopUpButton(QWidget* parent = nullptr);
    static bool isConvertableWithPDFA(int32_t language);
    // Rebuilds the list for `isPDFA` and selects `language`.  While the
    // pop-up is enabled and PDF/A is on, a language PDF/A cannot carry is
    // shown as an error and English takes its place.
    void remakeMenuList(bool isPDFA, int32_t language);
};

// Saving into a folder, then one item per loaded output plug-in.
class OutputTypePopUpButton final : public KdSettingPopUpButton {
public:
    struct Plugin {
        std::optional<std::string> title;
        std::optional<std::string> iconPath;
        int32_t index = -1; // in the controller's plug-in list
    };
    explicit OutputTypePopUpButton(QWidget* parent = nullptr);
    void remakeMenuList(const std::vector<Plugin>& plugins);
    const std::vector<PopUpItem>& baseMenu() const { return baseMenu_; }
    void setBaseMenu(std::vector<PopUpItem> menu) { baseMenu_ = std::move(menu); }

private:
    std::vector<PopUpItem> baseMenu_;
};

// The scanner button a job answers to.
class ScanBtnStatusPopUpButton final : public KdSettingPopUpButton {
public:
    ScanBtnStatusPopUpButton(bool isSupportedMultiDeviceBtns, QWidget* parent = nullptr);
};

} // namespace pgw
