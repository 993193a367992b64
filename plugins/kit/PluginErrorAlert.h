// The plug-ins' alert: a message by error key, its texts from the plug-in's
// own strings, run modally over the window it belongs to.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QWidget;

namespace pgw::plugin {

class PluginResources;

class KdPluginErrorAlert {
public:
    // Title styles: 0 "Error", 1 "Caution" (both critical), 2 "Confirm"
    // (informational), any other: no title, critical.
    enum TitleStyle : int32_t { kStyleError = 0, kStyleCaution = 1, kStyleConfirm = 2 };

    // Shows the text of `errKey` with up to three buttons titled by the keys
    // of `buttonKeys` (further keys are ignored; none: "OK"); answers 1 for
    // the first button, 0 for the second, -1 for the third.
    static int showAlertWithErrKey(const PluginResources& bundle, const std::string& errKey,
                                   int32_t titleStyle, const std::vector<std::string>& buttonKeys,
                                   QWidget* parentWindow);

    // The title key of a style; empty for none.
    static const char* titleKeyForStyle(int32_t titleStyle);
};

} // namespace pgw::plugin
