// A utility panel (the palettes) that can be marked to become key only when
// a control inside it needs the keyboard.
#pragma once

#include <QWidget>

#include <functional>

class ComKelvarDevicesQxT72FKeyPanel : public QWidget {
public:
    explicit ComKelvarDevicesQxT72FKeyPanel(QWidget* parent = nullptr);

    void setBecomesKeyOnlyIfNeeded(bool onlyIfNeeded);
    bool becomesKeyOnlyIfNeeded() const { return mOnlyIfNeeded; }
    bool canBecomeKeyWindow() const { return !mOnlyIfNeeded; }
    // Asked when the user closes the panel: false keeps it open.
    void setCloseHandler(std::function<bool()> handler) { mCloseHandler = std::move(handler); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<bool()> mCloseHandler;
    bool mOnlyIfNeeded = false;
};
