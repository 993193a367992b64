/*
 * Builds and runs one modal alert from string keys. Each key is looked up in the plug-in's
 * resources to get the shown text, the style number picks the title and the look, and a KdAlert
 * made from these is registered as a modal panel while it runs. The number runModal gives is
 * handed back unchanged.
 */
#include "plugins/kit/PluginErrorAlert.h"

#include "plugins/kit/ModalPanelManager.h"
#include "plugins/principal/PluginResources.h"

#include "KdAlert.h"

namespace pgw::plugin {

const char* KdPluginErrorAlert::titleKeyForStyle(int32_t titleStyle) {
    switch (titleStyle) {
    case kStyleError:
        return "Error";
    case kStyleCaution:
        return "Caution";
    case kStyleConfirm:
        return "Confirm";
    default:
        return "";
    }
}

int KdPluginErrorAlert::showAlertWithErrKey(const PluginResources& bundle, const std::string& errKey,
                                            int32_t titleStyle, const std::vector<std::string>& buttonKeys,
                                            QWidget* parentWindow) {
    auto text = [&](const std::string& key) { return QString::fromStdString(bundle.localizedString(key)); };
    // Only the first title has a fallback: with no keys "OK" stays, and a first key replaces it.
    QString titles[3] = {text("OK"), {}, {}};
    for (size_t i = 0; i < buttonKeys.size() && i < 3; ++i) {
        titles[i] = text(buttonKeys[i]);
    }
    const std::string titleKey = titleKeyForStyle(titleStyle);
    KdAlert::AlertWithMessageTextArgs args;
    args.message = titleKey.empty() ? QString() : text(titleKey);
    args.informativeText = text(errKey);
    args.defaultButton = titles[0];
    args.alternateButton = titles[1];
    args.otherButton = titles[2];
    std::unique_ptr<KdAlert> alert = KdAlert::alertWithMessageText(args);
    alert->setAlertStyle(titleStyle == kStyleConfirm ? KdAlert::kInformational : KdAlert::kCritical);
    if (alert->buttons().size() >= 2) {
        alert->buttons().back()->setFocus();
    }
    QWidget* window = alert->window();
    // Declared after the alert, so the registration lasts through runModal and ends before the
    // alert is destroyed.
    ScopedModalPanel registered(window, parentWindow);
    return alert->runModal();
}

} // namespace pgw::plugin
