// The agent's own About panel, shown while the application is not running:
// the application's icon, name, version and copyright, and a button that
// opens the licence folder. Ctrl+W or Escape closes it.
#pragma once

#include "KdWindow.h"

#include <QString>

class KdButton;
class QLabel;

namespace wick {

struct AboutContent {
    QString title;     // the window's
    QString name;      // "" when the application is not found
    QString version;   // "" when the application is not found
    QString copyright; // ""
    QString licenceButtonTitle;
    QString licenceFolder; // opened by the button when it is a folder
};

class WickAboutPanel : public KdWindow {
    Q_OBJECT

public:
    // Tags of the panel's views.
    static constexpr int kIconTag = 5000;
    static constexpr int kNameTag = 5001;
    static constexpr int kVersionTag = 5002;
    static constexpr int kCopyrightTag = 5003;
    static constexpr int kLicenceTag = 5004;

    explicit WickAboutPanel(const AboutContent& content, QWidget* parent = nullptr);

    // Centred when it was hidden, then raised and made active.
    void openVersionPanel();
    void openLicenceFolder();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString licenceFolder_;
};

} // namespace wick
