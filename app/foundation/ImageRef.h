// Which image to show, without its pixels: an image of the application by
// name ("icn_C300.icns", "panel_duplex.png"), an image file, or the icon the
// desktop shows for a file or folder.  The UI kit turns a reference into
// pixels; which names exist is told by the image catalogue it installs.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pgw {

struct ImageRef {
    enum class Source { Named, File, FileIcon };
    Source source = Source::Named;
    std::string name; // the image's name, or the file's path

    static ImageRef named(std::string n) { return {Source::Named, std::move(n)}; }
    static ImageRef file(std::string p) { return {Source::File, std::move(p)}; }
    static ImageRef fileIcon(std::string p) { return {Source::FileIcon, std::move(p)}; }
    bool operator==(const ImageRef&) const = default;
};

using OptImage = std::optional<ImageRef>;

// The names of the application's own images.
class ImageCatalog {
public:
    virtual ~ImageCatalog() = default;
    virtual bool hasImage(std::string_view name) const = 0;

    // The installed catalogue; by default the files of "<resources>/images",
    // where a name is found as it stands or with its extension replaced by
    // ".png" or ".svg".
    static std::shared_ptr<const ImageCatalog> main();
    static void setMain(std::shared_ptr<const ImageCatalog> catalog);

    // The named image when the catalogue has it, else nothing.
    static OptImage imageNamed(std::string_view name);
};

} // namespace pgw
