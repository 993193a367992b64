/*
 * Creates, loads, saves and copies input panels by walking inputFieldTable, whose rows hold a
 * pointer to the member they describe. std::visit resolves that pointer to its real type, so one
 * loop serves numbers, switches and byte blocks, with a separate branch where guarded blocks need
 * get and set. The selection mark and the common part are not rows of the table and are handled by
 * hand in each operation that includes them.
 */
#include "app/foundation/InputModel.h"

#include "app/foundation/ScannerLink.h"
#include "app/foundation/SettingsAccess.h"
#include "app/foundation/TwainBlocks.h"

namespace pgw {

namespace {

using InputList = PanelList<InputModel, &InputModel::initWithInputModelDict, &InputModel::saveInputModel>;

OptBytes blockDefault(BlockDefault d) {
    switch (d) {
    case BlockDefault::Halftone:
        // Four characters without a terminating zero.
        return Bytes{'N', 'o', 'n', 'e'};
    case BlockDefault::Identity:
        return TwainBlocks::identityCurve();
    case BlockDefault::Absent:
        break;
    }
    return std::nullopt;
}

// Without the photo mode, the photo colour modes fall back to their plain forms.
void correctPhotoMode(InputModel& m) {
    // Changes the panel itself, so saving it afterwards stores the plain mode: 2 becomes 1 and 4
    // becomes 3.
    if (ScannerLink::current()->isSupportedCAPOnDevice(CCAP_KDI_PHOTOMODE)) {
        return;
    }
    if (m.scnStColorType == 2) {
        m.scnStColorType = 1;
    } else if (m.scnStColorType == 4) {
        m.scnStColorType = 3;
    }
}

} // namespace

InputModel::InputModel() : input_WholeModel(std::make_shared<WholeModel>()) {
    for (const InputField& f : inputFieldTable()) {
        std::visit(
            [&](auto member) {
                auto& field = this->*member;
                if constexpr (std::is_same_v<std::remove_reference_t<decltype(field)>, Guarded<OptBytes>>) {
                    field.set(blockDefault(f.blockDefault));
                } else {
                    // Table defaults are doubles, which hold every 32-bit integer exactly; for a
                    // switch, non-zero means true.
                    field = static_cast<std::remove_reference_t<decltype(field)>>(f.defaultValue);
                }
            },
            f.member);
    }
}

std::shared_ptr<InputModel> InputModel::initWithInputModelDict(const Dict* dict) {
    auto m = std::make_shared<InputModel>();
    SettingsReader in(dict);
    in.read(kIsSelectedKey, m->isSelected);
    // The common part is read from the same dictionary as the panel's own keys, not from a nested
    // one.
    m->input_WholeModel.set(WholeModel::initWithWholeModelDict(dict));
    for (const InputField& f : inputFieldTable()) {
        std::visit([&](auto member) { in.read(f.key, (*m).*member); }, f.member);
        // The correction must follow the read of this field, or the stored mode would overwrite
        // it. get_if tests the member's type first, because std::get throws on a different one.
        if (std::get_if<int32_t InputModel::*>(&f.member) &&
            std::get<int32_t InputModel::*>(f.member) == &InputModel::scnStColorType) {
            correctPhotoMode(*m);
        }
    }
    return m;
}

void InputModel::saveInputModel(Dict* dict) const {
    SettingsWriter out(dict);
    out.write(kIsSelectedKey, isSelected);
    // Without a common part its keys are not written at all.
    if (auto whole = input_WholeModel.get()) {
        whole->saveWholeModel(dict);
    }
    for (const InputField& f : inputFieldTable()) {
        std::visit(
            [&](auto member) {
                const auto& field = this->*member;
                if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, Guarded<OptBytes>>) {
                    // An absent block is left out: a value stored earlier stays.
                    if (OptBytes block = field.get()) {
                        out.write(f.key, std::move(*block));
                    }
                } else {
                    out.write(f.key, field);
                }
            },
            f.member);
    }
}

std::vector<std::shared_ptr<InputModel>> InputModel::modelListFromDictList(const Value* list) {
    return InputList::modelListFromDictList(list);
}

Array InputModel::dictListFromModelList(const std::vector<std::shared_ptr<InputModel>>& panels) {
    return InputList::dictListFromModelList(panels);
}

std::shared_ptr<InputModel> InputModel::copy() const {
    auto m = std::make_shared<InputModel>();
    if (auto whole = input_WholeModel.get()) {
        // The common part is copied as an object of its own, so the two panels do not share it. If
        // the source has none, the copy keeps the one its constructor made.
        m->input_WholeModel.set(whole->copy());
    }
    for (const InputField& f : inputFieldTable()) {
        std::visit(
            [&](auto member) {
                const auto& from = this->*member;
                if constexpr (std::is_same_v<std::remove_cvref_t<decltype(from)>, Guarded<OptBytes>>) {
                    ((*m).*member).set(from.get());
                } else {
                    (*m).*member = from;
                }
            },
            f.member);
    }
    return m;
}

} // namespace pgw
