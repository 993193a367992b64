// The save and open panels of the backup and restore buttons.  The window
// runs them through this interface, so tests can script the user's choice.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace pgw {

struct FilePanelRequest {
    std::string startFolder;
    std::string allowedType = "plist";
    // Save panel only: which folders may be entered; empty allows all.
    std::function<bool(const std::string& path)> shouldEnablePath{};
};

struct FilePanelChoice {
    std::string folder;
    std::string path;
};

class FilePanels {
public:
    virtual ~FilePanels() = default;
    // Modal; none when the user cancels.
    virtual std::optional<FilePanelChoice> runSavePanel(const FilePanelRequest& request, QWidget* parent) = 0;
    virtual std::optional<FilePanelChoice> runOpenPanel(const FilePanelRequest& request, QWidget* parent) = 0;

    // Qt's own file dialog (not the desktop's, so the folder filter applies).
    static std::shared_ptr<FilePanels> qt();
};

} // namespace pgw
