/*
 * Reduces a name to its base name, looks that up in the cache, then tries each folder in order and
 * caches the first picture found. One mutex guards folders and cache and stays held while files
 * are read, so concurrent lookups wait instead of loading the same picture twice.
 */
#include "ui/NamedImageStore.h"

#include <QFile>
#include <QImageReader>

namespace qx::ui {

namespace {

QImage readBitmap(const QString& path, qreal density) {
    if (!QFile::exists(path)) {
        return {};
    }
    QImageReader reader(path);
    reader.setAutoTransform(false);
    QImage bitmap = reader.read();
    if (!bitmap.isNull()) {
        bitmap.setDevicePixelRatio(density);
    }
    return bitmap;
}

} // namespace

NamedImageStore& NamedImageStore::shared() {
    static NamedImageStore store;
    return store;
}

NamedImageStore::NamedImageStore() : folders_{QStringLiteral(":/images")} {}

void NamedImageStore::addSearchPath(const QString& folder) {
    std::lock_guard lock(mutex_);
    if (!folders_.contains(folder)) {
        folders_.push_back(folder);
    }
}

std::string NamedImageStore::baseName(std::string_view name) {
    for (std::string_view ending : {".png", ".icns", ".tiff", ".tif"}) {
        // The strict comparison keeps a name that is only an ending, such as ".png", from becoming
        // empty.
        if (name.size() > ending.size() && name.ends_with(ending)) {
            return std::string(name.substr(0, name.size() - ending.size()));
        }
    }
    return std::string(name);
}

ImageRef NamedImageStore::imageNamed(std::string_view name) {
    const std::string base = baseName(name);
    // A name is a file name, never a path into or out of a folder.
    if (base.empty() || base.find('/') != std::string::npos || base.find('\0') != std::string::npos) {
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    if (auto cached = cache_.find(base); cached != cache_.end()) {
        return cached->second;
    }
    const QString file = QString::fromStdString(base);
    for (const QString& folder : folders_) {
        QImage normal = readBitmap(folder + '/' + file + ".png", 1.0);
        // The plain file is required; a folder with only the "@2x" file is passed over.
        if (normal.isNull()) {
            continue;
        }
        ImageRef image = Image::fromBitmaps({normal, readBitmap(folder + '/' + file + "@2x.png", 2.0)});
        cache_.emplace(base, image);
        return image;
    }
    // Misses are not cached, so a name can still be found after its folder is added.
    return nullptr;
}

void NamedImageStore::clearCache() {
    std::lock_guard lock(mutex_);
    // Images already handed out live on through their shared pointers.
    cache_.clear();
}

} // namespace qx::ui
