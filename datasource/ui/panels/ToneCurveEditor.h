// The tone-curve editor of the gamma palette: it shows the curve of one of
// eight channels, computed from a gamma value or drawn by hand, and lets the
// user draw the curve or pick a gamma with the mouse.  It knows nothing of
// capabilities; every edit is announced with "GAMMAVIEW_CURVEEDIT" (object
// null after drawing, the picked gamma as a number after a pick; the view
// under "GammaView" of the user information).
#pragma once

#include "ToneCurveGeometry.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <string_view>

namespace qxds::ui {
inline constexpr std::string_view kGammaViewCurveEditNotification = "GAMMAVIEW_CURVEEDIT";
// The user information of the notification names the view, so that a window
// hears its own view only.
inline constexpr std::string_view kGammaViewKey = "GammaView";
} // namespace qxds::ui

class ComKelvarDevicesQxT72QXGammaView : public QWidget {
public:
    explicit ComKelvarDevicesQxT72QXGammaView(QWidget* parent = nullptr);

    // Editing allowed; a view that is not shows the plain diagonal and passes
    // clicks on.  (QWidget's own enabled state is left alone: a disabled
    // widget would swallow the clicks.)  No redisplay.
    bool isEditEnabled() const { return mIsEnabled; }
    void setEditEnabled(bool enabled) { mIsEnabled = enabled; }
    // 0 the table of the gamma value, 1 the drawn table.  No redisplay.
    int inputMethod() const { return mInputMethod; }
    void setInputMethod(int method) { mInputMethod = method; }
    int activeChannel() const { return mActiveChannel; }
    void setActiveChannel(int channel);

    // Stores the gamma and rebuilds the channel's gamma table.
    void setGamma(float gamma, int channel);
    float gammaWithChannel(int channel) const;
    // 256 bytes in or out; no redisplay.
    void setGammaTable(const uint8_t* table, int channel, int method);
    void gammaTable(uint8_t* table, int channel, int method) const;
    const qxds::ui::tonecurve::Table& table(int channel, int method) const;

    // The gradient bar of the active channel (its curve, or linear).
    QImage createGammaCurveBarWithSize(QSize size, bool isLinear) const;

    qxds::ui::tonecurve::SGrid grid() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void drawCurve(class QPainter& painter) const;
    void trackTo(QPointF location);

    using Tables = std::array<qxds::ui::tonecurve::Table, qxds::ui::tonecurve::kMethodCount>;
    std::array<Tables, qxds::ui::tonecurve::kChannelCount> mGammaTable;
    std::array<float, qxds::ui::tonecurve::kChannelCount> mGamma;
    int mInputMethod = 0;
    int mActiveChannel = 0;
    bool mIsEnabled = true;
    bool mTracking = false;
    qxds::ui::tonecurve::SPoint mPrevious{-1, -1};
};
