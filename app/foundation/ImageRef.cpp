/*
 * Resolves image names against a replaceable catalog, by default one that looks for files in the
 * "images" folder of the bundle's resources. A name becomes an image reference only if the current
 * catalog has it.
 */
#include "app/foundation/ImageRef.h"

#include "app/foundation/AppBundle.h"

#include "app/foundation/ServiceSlot.h"

#include <sys/stat.h>

namespace pgw {

namespace {

class ResourceImageCatalog final : public ImageCatalog {
public:
    explicit ResourceImageCatalog(std::string folder) : folder_(std::move(folder)) {}

    bool hasImage(std::string_view name) const override {
        // Refusing slashes keeps the lookup directly inside the folder.
        if (name.empty() || name.find('/') != std::string_view::npos) {
            return false;
        }
        // The exact name is tried first, then the other formats: "a.tiff" looks for "a.tiff",
        // "a.png" and "a.svg". A name without a dot is its own stem.
        std::string stem(name.substr(0, name.rfind('.')));
        for (const std::string& file : {std::string(name), stem + ".png", stem + ".svg"}) {
            struct stat st {};
            if (::stat((folder_ + "/" + file).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                return true;
            }
        }
        return false;
    }

private:
    std::string folder_;
};

ServiceSlot<const ImageCatalog>& catalogSlot() {
    static ServiceSlot<const ImageCatalog> s(
        [] { return std::make_shared<ResourceImageCatalog>(AppBundle::main()->resourcePath + "/images"); });
    return s;
}

} // namespace

std::shared_ptr<const ImageCatalog> ImageCatalog::main() {
    return catalogSlot().get();
}

void ImageCatalog::setMain(std::shared_ptr<const ImageCatalog> catalog) {
    catalogSlot().set(std::move(catalog));
}

OptImage ImageCatalog::imageNamed(std::string_view name) {
    if (main()->hasImage(name)) {
        return ImageRef::named(std::string(name));
    }
    return std::nullopt;
}

} // namespace pgw
