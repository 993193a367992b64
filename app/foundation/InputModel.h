// An input panel: one named set of scan settings.  Six panel-level fields
// set in the application's own editor, a switch, and one driver-level field
// per capability of the scanner's data source.  The scanner link pushes the
// driver-level fields before a scan and reads them back after the data
// source's own dialog; with `isUseDriverSetting` off it derives some of them
// from the panel-level fields instead, and so do the display operations.
#pragma once

#include "app/foundation/Guarded.h"
#include "app/foundation/PanelModel.h"
#include "app/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace pgw {

using OptBytes = std::optional<Bytes>;

class InputModel : public PanelModel {
public:
    static constexpr const char* kIsSelectedKey = "Input_IsSelectedKey";

    // A panel with every default of the field table.
    InputModel();

    // Loader and saver of the storage convention; null means the user defaults.
    static std::shared_ptr<InputModel> initWithInputModelDict(const Dict* dict);
    void saveInputModel(Dict* dict) const;
    static std::vector<std::shared_ptr<InputModel>> modelListFromDictList(const Value* list);
    static Array dictListFromModelList(const std::vector<std::shared_ptr<InputModel>>& panels);

    // Every field but the selection, byte blocks by value; a fresh common part.
    std::shared_ptr<InputModel> copy() const;
    std::shared_ptr<PanelModel> copyPanel() const override { return copy(); }
    std::shared_ptr<WholeModel> wholeModel() const override { return input_WholeModel.get(); }

    // The panel-level value when the switch is off, else one derived from
    // the driver-level fields (with the display-only values: colour mode 6
    // error diffusion and 7 text enhancement; paper sizes 8 A5R, 9 A6R,
    // 10 B6R, 11 maximum, 12 custom; read side 3 folio; resolution -1 automatic).
    int32_t currentColorMode() const;
    int32_t currentPaperSize() const;
    int32_t currentResolution() const;
    int32_t currentReaderSide() const;

    // Localised texts; empty for values outside their tables.
    std::string dispColorMode() const;
    std::string dispPaperSize() const;
    std::string dispResolution() const;
    std::string dispReaderSide() const;

    OptImage dispIcon() const override;
    OptImage dispReaderSideIcon() const;
    OptImage dispDeskewIcon() const;
    OptImage dispRecognizeDirectionIcon() const;

    Guarded<std::shared_ptr<WholeModel>> input_WholeModel;

    // Panel-level fields: colour mode (0 automatic colour or black-and-white,
    // 1 colour, 2 colour photo, 3 grey, 4 grey photo, 5 black-and-white),
    // paper size (0 automatic, 1 A4, 2 A5, 3 A6, 4 B5, 5 B6, 6 Legal,
    // 7 Letter), resolution (0 automatic, 1 150, 2 200, 3 300, 4 400, 5 600
    // dpi), read side (0 both sides skipping blank pages, 1 one side, 2 both
    // sides), deskew (0 off, 1 by the paper edge, 2 by the contents).
    int32_t scnStColorType{};
    int32_t scnStPaperSizeType{};
    int32_t scnStResolutionType{};
    int32_t scnStReaderSideType{};
    int32_t scnStSkewType{};
    bool isRecCharDir{};       // recognise the text orientation
    bool isUseDriverSetting{}; // scan with the driver-level fields as they are

    // Driver-level fields, one per data-source capability (the back-side
    // copies are exchanged while the side selector is -1).  Byte blocks: the
    // halftone name's characters, 66-byte name blocks (count byte, UTF-16LE),
    // 256-byte tone curves.
    int16_t cap_XFERCOUNT{};
    uint16_t cap_AUTOFEED{};
    int32_t ccap_KDIM_SCANAREA_X{};
    int32_t ccap_KDIM_SCANAREA_Y{};
    int32_t ccap_KDIM_SCANAREA_WIDTH{};
    int32_t ccap_KDIM_SCANAREA_HEIGHT{};
    int32_t ccap_KDIM_UNIT{};
    int32_t ccap_KDIM_CUSTOM_SCANAREA{};
    int32_t ccap_KDI_MARGINLENGTH{};
    uint16_t icap_PIXELTYPE{};
    int32_t ccap_KDI_TEXTENHANCE{};
    int32_t ccap_KDI_TEXTENHANCE_BRIGHTNESS{};
    int32_t ccap_KDI_TEXTENHANCE_CONTRAST{};
    Guarded<OptBytes> icap_HALFTONES;
    int32_t ccap_KDI_DETECTPAGETYPE{};
    int32_t ccap_KDI_DETECTPAGETYPE_THRESHOLD{};
    int32_t ccap_KDI_DETECTPAGETYPE_AMOUNT{};
    int32_t ccap_KDIM_DETECTPAGETYPE_BWMODE{};
    float icap_XRESOLUTION{};
    float icap_YRESOLUTION{};
    uint16_t cap_DUPLEXENABLED{};
    int32_t ccap_KDI_BLANKSKIP{};
    int32_t ccap_KDI_FOLDLARGESIZE{};
    int32_t ccap_KDI_BLANKSKIPSLICE3{};
    int32_t ccap_KDIM_PAPERSIZE{};
    int32_t ccap_KDI_DETECTPAGESIZE{};
    Guarded<OptBytes> ccap_KDIM_CUSTOMPAGESIZENAME;
    int32_t ccap_KDI_DESKEW{};
    int32_t ccap_KDI_REDUCE_MOIRE{};
    float icap_BRIGHTNESS{};
    float icap_BRIGHTNESS_Back{};
    uint16_t ccap_KDIM_BACKBRIGHTNESSENABLED{};
    float icap_CONTRAST{};
    float icap_CONTRAST_Back{};
    uint16_t ccap_KDIM_BACKCONTRASTENABLED{};
    int32_t ccap_KDI_EDGEEMPHASIS{};
    int32_t ccap_KDI_DATAORIENTATION{};
    int32_t ccap_KDI_REVERSESCANTYPE{};
    int32_t ccap_KDI_RECOGNIZE_DIRECTION{};
    int32_t ccap_KDI_BLEEDTHROUGH{};
    int32_t ccap_KDI_BLEEDTHROUGH_THRESHOLD{};
    int32_t ccap_KDI_DROPOUT{};
    int32_t ccap_KDI_DROPOUT_Back{};
    int32_t ccap_KDI_COLORENHANCE{};
    int32_t ccap_KDI_COLORENHANCE_Back{};
    int32_t ccap_KDI_FEEDER_JAMLESS{};
    int32_t ccap_KDI_DETECTDBLFEED_LENGTH{};
    int32_t ccap_KDI_DETECTDBLFEED_ULTRASONIC{};
    int32_t ccap_KDI_MANUALFEED{};
    int32_t ccap_KDI_AUTOSTARTDELAY{};
    int32_t ccap_KDI_PRESCAN{};
    Guarded<OptBytes> ccap_KDIM_GRAYCURVE;
    Guarded<OptBytes> ccap_KDIM_REDCURVE;
    Guarded<OptBytes> ccap_KDIM_GREENCURVE;
    Guarded<OptBytes> ccap_KDIM_BLUECURVE;
    float ccap_KDIM_GRAYGAMMA{};
    float ccap_KDIM_REDGAMMA{};
    float ccap_KDIM_GREENGAMMA{};
    float ccap_KDIM_BLUEGAMMA{};
    Guarded<OptBytes> ccap_KDIM_GRAYCURVE_Back;
    Guarded<OptBytes> ccap_KDIM_REDCURVE_Back;
    Guarded<OptBytes> ccap_KDIM_GREENCURVE_Back;
    Guarded<OptBytes> ccap_KDIM_BLUECURVE_Back;
    float ccap_KDIM_GRAYGAMMA_Back{};
    float ccap_KDIM_REDGAMMA_Back{};
    float ccap_KDIM_GREENGAMMA_Back{};
    float ccap_KDIM_BLUEGAMMA_Back{};
    int32_t ccap_KDIM_GAMMAMODE{};
    uint32_t ccap_KDIM_GAMMAMETHOD{};
    Guarded<OptBytes> ccap_KDIM_CUSTOMGAMMANAME;
    Guarded<OptBytes> ccap_KDIM_FAVORITENAME;
    int32_t ccap_KDI_DETECTPAGETYPE_MODE{};
    uint16_t ccap_KDI_AUTORESOLUTION{};
    uint16_t ccap_KDI_REMOVESHADOW{};
    uint16_t ccap_KDI_COLORSATURATION{};
    uint16_t ccap_KDI_ROTATEFEEDINGDIRECTION{};
    int32_t ccap_KDI_DETECTPAGETYPE_GRAY_AMOUNT{};
    int32_t ccap_KDI_DETECTPAGETYPE_GRAY_THRESHOLD{};
    int32_t ccap_KDI_EPUBFILTER{};
    int32_t ccap_KDI_SKEWMETHOD{};
    uint16_t ccap_KDI_PHOTOMODE{};
    uint16_t ccap_KDIM_MANUALFEED_AUTOBATCH{};
    uint16_t ccap_KDIM_TRIMMING{};
    uint16_t ccap_KDIM_REMOVESHADOW_ACTION{};
    int32_t ccap_KDI_DFDINDIFFERENT_START_POSOFY{};
    int32_t ccap_KDI_DFDINDIFFERENT_END_POSOFY{};
    uint16_t ccap_KDI_SEPARATIONRETRY{};
    uint16_t ccap_KDI_SKEWDETECT{};
    uint16_t ccap_KDI_THINPAPER{};
    uint16_t ccap_KDI_NONSEPARATIONFEED{};
    int32_t ccap_KDI_BINIPFILTER{};
};

// The field table of an input panel, in the binding order of loading, saving
// and pushing: stored key, type, default and the capability it mirrors.
enum class InputFieldType { Bool, Integer, Int32, Int16, UInt16, UInt32, Float, Data };
enum class BlockDefault { Absent, Halftone, Identity }; // none, the four bytes "None", the identity curve

using InputMember =
    std::variant<bool InputModel::*, int32_t InputModel::*, int16_t InputModel::*, uint16_t InputModel::*,
                 uint32_t InputModel::*, float InputModel::*, Guarded<OptBytes> InputModel::*>;

struct InputField {
    const char* key;
    InputFieldType type;
    InputMember member;
    double defaultValue;       // numbers and switches
    BlockDefault blockDefault; // byte blocks
    const char* capability;    // null for the panel-level fields
    uint16_t capabilityId;
    uint16_t itemType; // TWTY_ item type of the exchange
    bool backSide;
};

// Every field of the table after the selection mark (98 rows).
std::span<const InputField> inputFieldTable();

} // namespace pgw
