#include "ArtworkCatalog.h"

#include "ui/NamedImageStore.h"

namespace pgw {

bool ArtworkCatalog::hasImage(std::string_view name) const {
    // Names, never paths: a path is an image file or a desktop icon.
    if (name.empty() || name.find('/') != std::string_view::npos) {
        return false;
    }
    return qx::ui::NamedImageStore::shared().imageNamed(name) != nullptr;
}

void ArtworkCatalog::install() {
    ImageCatalog::setMain(std::make_shared<ArtworkCatalog>());
}

} // namespace pgw
