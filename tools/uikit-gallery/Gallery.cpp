/*
 * Holds the table that ties each page's key and title to the function that builds it, and the
 * caption label the pages share. The table keeps function pointers, so reading it builds no
 * widget; a page comes into being when its make is called.
 */
#include "Gallery.h"

#include <QLabel>

const std::vector<GalleryPage>& galleryPages() {
    static const std::vector<GalleryPage> pages{
        {"skin-controls", "Skinned controls", makeSkinPage},
        {"skin-image-buttons", "Image buttons", makeImageButtonsPage},
        {"controls", "Controls", makeControlsPage},
        {"screen-views", "Screen views", makeScreenViewsPage},
        {"windows", "Windows", makeWindowsPage},
        {"artwork", "Artwork", makeArtworkPage},
        {"settings", "Settings views", makeSettingsPage},
        {"browsers", "Browsers", makeBrowsersPage},
        {"preferences", "Preferences window", makePreferencesPage},
    };
    return pages;
}

QWidget* galleryCaption(const QString& text, QWidget* parent, bool bold) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(12);
    font.setBold(bold);
    label->setFont(font);
    label->setStyleSheet("color: #505050");
    return label;
}
