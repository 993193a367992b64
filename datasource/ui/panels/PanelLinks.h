// What the basic settings, area selection and prescan panels ask of the
// window's other panels (image enhancement, tone, extra settings,
// favourites, the filtered preview).  Each link is optional: a panel that
// is not there yet is simply not called.
#pragma once

#include <QImage>

#include <functional>

namespace qxds::ui {

struct SPanelLinks {
    std::function<void()> syncImageEnhanceUI;
    std::function<void()> syncToneSettingUI;
    std::function<void()> syncExtraSettingUI;
    std::function<void()> syncPreferencePalette;
    std::function<void()> updateUnitControls;
    std::function<void()> updateMarginControls;
    // `buildGammaControls`, `updateGammaControls` and `changeGammaControls:`
    // with -1 after a new preview image.
    std::function<void()> refreshGammaControls;
    // `changeFavoriteControls:` with nil: the settings no longer equal a
    // stored favourite.
    std::function<void()> clearFavorite;
    std::function<void()> updateFavoriteControls;
    // The preview image made from the prescan image (null when it was
    // dropped) and the tone settings; without it the prescan image is shown
    // as it is.
    std::function<QImage(const QImage&)> applyImageFilter;

    static void call(const std::function<void()>& link) {
        if (link)
            link();
    }
};

} // namespace qxds::ui
