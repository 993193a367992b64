// A utility panel (the palettes) that can be marked to become key only when
// a control inside it needs the keyboard.
#pragma once

#include <QWidget>

class ComKelvarDevicesQxT72FKeyPanel : public QWidget {
public:
    explicit ComKelvarDevicesQxT72FKeyPanel(QWidget* parent = nullptr);

    void setBecomesKeyOnlyIfNeeded(bool onlyIfNeeded);
    bool becomesKeyOnlyIfNeeded() const { return mOnlyIfNeeded; }
    bool canBecomeKeyWindow() const { return !mOnlyIfNeeded; }

private:
    bool mOnlyIfNeeded = false;
};
