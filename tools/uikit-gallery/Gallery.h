// The gallery's pages, in the order the window lists them; each page widget
// is made on demand.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

struct GalleryPage {
    QString name; // also the screenshot's file name
    QString title;
    QWidget* (*make)();
};

const std::vector<GalleryPage>& galleryPages();

// The pages.
QWidget* makeSkinPage();
QWidget* makeControlsPage();
QWidget* makeImageButtonsPage();
QWidget* makeScreenViewsPage();
QWidget* makeWindowsPage();
QWidget* makeArtworkPage();
QWidget* makeSettingsPage();
// The main window's panel and page browsers (BrowsersPage.cpp).
QWidget* makeBrowsersPage();
QWidget* makePreferencesPage();

// Opens the preferences window and photographs each of its tabs.
void shootPreferencesWindow(const std::function<bool(const QString&, QRect)>& shoot,
                            const std::function<void(int)>& pause);

// Puts on a page the states that its layout would undo, once it stands.
void settleGalleryPage(QWidget* page);

// A caption in the gallery's plain style.
QWidget* galleryCaption(const QString& text, QWidget* parent, bool bold = false);
