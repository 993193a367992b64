/*
 * Gives panels their default behaviour, keeping the title in the common part when there is one and
 * in the item itself otherwise.
 */
#include "app/foundation/PanelModel.h"

#include "app/foundation/PgwUtilsMethod.h"

namespace pgw {

std::shared_ptr<PanelModel> PanelModel::copyPanel() const {
    return std::make_shared<PanelModel>();
}

std::string PanelModel::dispTitle() const {
    if (auto whole = wholeModel()) {
        return whole->title.valueOr(std::string());
    }
    return dispImageTitle.valueOr(std::string());
}

// Must choose the same place as dispTitle(), or a title just set would not be read back.
void PanelModel::setDispTitle(std::string title) {
    if (auto whole = wholeModel()) {
        whole->title.set(std::move(title));
    } else {
        dispImageTitle.set(std::move(title));
    }
}

std::string PanelModel::imageUID() const {
    return PgwUtilsMethod::uuidString();
}

} // namespace pgw
