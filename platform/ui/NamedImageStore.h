// Images looked up by name, the way views name their artwork: "btn_grid_O.png",
// "icn_plugin" and "icn_plugin.icns" all name a picture by its base name. The
// store searches its folders (Qt resource folders such as ":/images" or plain
// directories) for "<base>.png" with an optional "<base>@2x.png", and answers
// the same image for the same name until the cache is emptied.
#pragma once

#include "ui/Image.h"

#include <QString>
#include <QStringList>

#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace qx::ui {

class NamedImageStore {
public:
    // Searches ":/images" until other folders are added.
    static NamedImageStore& shared();

    NamedImageStore();
    // Later folders are searched after earlier ones.
    void addSearchPath(const QString& folder);

    // Null when no folder holds the picture.
    ImageRef imageNamed(std::string_view name);
    void clearCache();

    // The base name: the name without a ".png", ".icns", ".tiff" or ".tif" ending.
    static std::string baseName(std::string_view name);

private:
    std::mutex mutex_;
    QStringList folders_;
    std::map<std::string, ImageRef, std::less<>> cache_;
};

} // namespace qx::ui
