// The image catalogue of a program with the UI kit: a name exists when the
// artwork compiled into the kit (or a folder added to the named-image store)
// holds it, so the models' icons and badges ("icn_C300.icns",
// "panel_pdf.png") are the pictures the browsers draw.
#pragma once

#include "app/foundation/ImageRef.h"

namespace pgw {

class ArtworkCatalog final : public ImageCatalog {
public:
    bool hasImage(std::string_view name) const override;
    // Makes it the process's catalogue.
    static void install();
};

} // namespace pgw
