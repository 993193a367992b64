// The window over the scanner's data source with its palettes, alerts and
// panels answered by the test.
#pragma once

#include "AccessFunctions.h"
#include "Palettes.h"
#include "TagAccess.h"
#include "UIFixture.h"
#include "twain/CustomCapabilities.h"
#include "twain/Twain.h"
#include "ui/ViewTag.h"

#include <QComboBox>

#include <deque>

namespace qxds::test {

namespace custom = qx::twain::custom;

// Opens the window and replaces its alert and panel dialogs with runners that record what was
// shown and take their answers from two queues. A test calls Window first, since it sets palettes,
// then queues answers before the call that needs them. An empty queue answers 1.
class PaletteSource : public UISource {
protected:
    // Make takes the opposite flag, true for the simple view.
    ComKelvarDevicesQxT72QXUIController& Window(bool advanced = true) {
        ComKelvarDevicesQxT72QXUIController& c = Make(!advanced ? true : false);
        palettes = c.palettes();
        palettes->setAlertRunner([this](const qxds::ui::SAlert& alert) {
            alerts.push_back(alert);
            if (alertAnswers.empty())
                return 1;
            const int answer = alertAnswers.front();
            alertAnswers.pop_front();
            return answer;
        });
        palettes->setPanelRunner([this](QWidget* panel) {
            shownPanels.push_back(panel);
            if (panelAnswers.empty())
                return 1;
            // Taken off the queue before it is called, because an answer may open a further panel,
            // which enters this runner again and needs the next entry.
            auto answer = std::move(panelAnswers.front());
            panelAnswers.pop_front();
            return answer(panel);
        });
        return c;
    }
    CCapPool* P() { return Pool(); }
    int32_t S(uint16_t id) { return GetCapSIntValue(Pool(), id); }
    float F(uint16_t id) { return GetCapFloatValue(Pool(), id); }

    qxds::ui::CPaletteSet* palettes = nullptr;
    std::vector<qxds::ui::SAlert> alerts;
    std::deque<int> alertAnswers;
    std::vector<QWidget*> shownPanels;
    std::deque<std::function<int(QWidget*)>> panelAnswers;
};

} // namespace qxds::test
