/*
 * Builds, saves, copies and describes one output panel. Loading starts from a model with
 * language-dependent defaults and overlays what the dictionary supplies; saving writes to the same
 * keys, with the common part in that same dictionary. Numbers and switches go through one table
 * that loading, saving and copying walk, while the strings and the destination path are handled
 * one by one, since they may be none, need a name check or need the tilde expanded. The display
 * methods turn the format number into a text and an image and take the icon from the common part.
 */
#include "app/foundation/OutputModel.h"

#include "app/foundation/KD_Func.h"
#include "app/foundation/Localization.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "app/foundation/SettingsAccess.h"

#include <array>
#include <utility>
#include <variant>

namespace pgw {

namespace {

using OutputList =
    PanelList<OutputModel, &OutputModel::initWithOutputModelDict, &OutputModel::saveOutputModel>;

// These strings are the storage format: renaming one makes values saved under the old key
// unreachable.
constexpr const char* kIsSelectedKey = "Output_IsSelectedKey";
constexpr const char* kPluginIDKey = "Output_PluginIDKey";
constexpr const char* kPluginGUIDKey = "Output_PluginGUIDKey";
constexpr const char* kFreeFileNameKey = "Output_FreeFileNameKey";
constexpr const char* kFileSavePathKey = "Output_FileSavePathKey";

// The numbers and switches from `isUseFNSetting` to `saveType`, in stored order.
struct NumberField {
    const char* key;
    // A pointer to a member of either type, so one table serves both; std::visit picks the
    // matching bool or int32_t code at each use.
    std::variant<bool OutputModel::*, int32_t OutputModel::*> member;
};
// Loading, saving and copying all follow this table, so a number or switch missing from it is
// dropped by all three.
constexpr NumberField kNumberFields[] = {
    {"Output_IsUseFNSettingKey", &OutputModel::isUseFNSetting},
    {"Output_IsAddDateTimeKey", &OutputModel::isAddDateTime},
    {"Output_DateTimeTypeKey", &OutputModel::dateTimeType},
    {"Output_IsAddNumberKey", &OutputModel::isAddNumber},
    {"Output_DigitTypeKey", &OutputModel::digitType},
    {"Output_StartNumKey", &OutputModel::startNum},
    {"Output_FileFormatTypeKey", &OutputModel::fileFormatType},
    {"Output_FileOp_MultiType_PDFKey", &OutputModel::fileOp_MultiType_PDF},
    {"Output_MultiPageNum_PDFKey", &OutputModel::multiPageNum_PDF},
    {"Output_IsPDFAKey", &OutputModel::isPDFA},
    {"Output_FileOp_CompTypeKey", &OutputModel::fileOp_CompType},
    {"Output_CompRate_PDFKey", &OutputModel::compRate_PDF},
    {"Output_IsAddOCRKey", &OutputModel::isAddOCR},
    {"Output_FileOp_OCRLangTypeKey", &OutputModel::fileOp_OCRLangType},
    {"Output_FileOp_MultiType_TIFFKey", &OutputModel::fileOp_MultiType_TIFF},
    {"Output_MultiPageNum_TIFFKey", &OutputModel::multiPageNum_TIFF},
    {"Output_CompRate_JPEGKey", &OutputModel::compRate_JPEG},
    {"Output_SaveTypeKey", &OutputModel::saveType},
};

// First preferred localisation -> recognition language, tested in this order.
constexpr std::pair<const char*, int32_t> kOCRLanguageOfLocale[] = {
    {"ja", 0}, {"en", 2},      {"es", 3},      {"fr", 4},  {"de", 5},  {"it", 6},  {"nl", 7},
    {"ko", 2}, {"zh-Hans", 8}, {"zh-Hant", 9}, {"pt", 10}, {"ru", 11}, {"tr", 12},
};

// Indexed by fileFormatType, so the order must follow OutputFileFormat: 2 gives "FileFormat_JPEG".
constexpr std::array<const char*, 4> kFileFormatKeys = {"FileFormat_PDF", "FileFormat_TIFF",
                                                        "FileFormat_JPEG", "FileFormat_PNG"};
constexpr std::array<const char*, 4> kFileFormatImages = {"panel_pdf.png", "panel_tiff.png", "panel_jpeg.png",
                                                          "panel_png.png"};

// A plug-in or file name read from stored data that the file-name rule
// refuses keeps the default, so it cannot name a path outside its folder.
void readStoredName(const SettingsReader& in, const char* key, Guarded<OptString>& field) {
    // Read into a temporary, so that a refused name leaves the default in field. An empty name
    // passes the rule, which keeps "" usable as the plug-in ID for saving into a folder.
    Guarded<OptString> stored;
    in.read(key, stored);
    if (OptString name = stored.get(); name && PgwUtilsMethod::isValidStoredFileName(*name)) {
        field.set(std::move(name));
    }
}

// Leaves out the common part, the selection and the run-time fields, which copy() and
// copydataOutputModel() treat differently.
void copyStoredFields(const OutputModel& src, OutputModel& dst) {
    dst.pluginID.set(src.pluginID.get());
    dst.pluginGUID.set(src.pluginGUID.get());
    dst.freeFileName.set(src.freeFileName.get());
    for (const NumberField& f : kNumberFields) {
        std::visit([&](auto member) { dst.*member = src.*member; }, f.member);
    }
    // The getter expands the tilde and turns an empty path into none, so dst can end up with a
    // different string from the raw one in src.
    dst.setFileSavePath(src.fileSavePath());
}

} // namespace

// The three strings start empty rather than none, so an untouched panel still has them written on
// saving. The date form and recognition language replace the header's fixed values with ones that
// depend on the preferred localisation.
OutputModel::OutputModel()
    : output_WholeModel(std::make_shared<WholeModel>()), pluginID(std::string()), pluginGUID(std::string()),
      freeFileName(std::string()), fileSavePath_(KD_Func::defaultDesktopPath()) {
    dateTimeType = defaultDateTimeType();
    fileOp_OCRLangType = defaultOCRLangType();
}

std::shared_ptr<OutputModel> OutputModel::initWithOutputModelDict(const Dict* dict) {
    auto m = std::make_shared<OutputModel>();
    SettingsReader in(dict);
    in.read(kIsSelectedKey, m->isSelected);
    m->output_WholeModel.set(WholeModel::initWithWholeModelDict(dict));
    readStoredName(in, kPluginIDKey, m->pluginID);
    in.read(kPluginGUIDKey, m->pluginGUID);
    readStoredName(in, kFreeFileNameKey, m->freeFileName);
    for (const NumberField& f : kNumberFields) {
        std::visit([&](auto member) { in.read(f.key, (*m).*member); }, f.member);
    }
    // Kept as stored, a leading "~" included; expansion waits until fileSavePath() is called.
    in.read(kFileSavePathKey, m->fileSavePath_);
    return m;
}

void OutputModel::saveOutputModel(Dict* dict) const {
    SettingsWriter out(dict);
    out.write(kIsSelectedKey, isSelected);
    if (auto whole = output_WholeModel.get()) {
        whole->saveWholeModel(dict);
    }
    // A string that is none gets no key, whereas an empty one is written.
    for (auto [key, field] : {std::pair{kPluginIDKey, &pluginID}, std::pair{kPluginGUIDKey, &pluginGUID},
                              std::pair{kFreeFileNameKey, &freeFileName}}) {
        if (OptString s = field->get()) {
            out.write(key, std::move(*s));
        }
    }
    for (const NumberField& f : kNumberFields) {
        std::visit([&](auto member) { out.write(f.key, this->*member); }, f.member);
    }
    // Writes the expanded path, so a stored "~" does not survive a load and save; an empty path
    // leaves the key out.
    if (OptString path = fileSavePath()) {
        out.write(kFileSavePathKey, std::move(*path));
    }
}

std::vector<std::shared_ptr<OutputModel>> OutputModel::modelListFromDictList(const Value* list) {
    return OutputList::modelListFromDictList(list);
}

Array OutputModel::dictListFromModelList(const std::vector<std::shared_ptr<OutputModel>>& panels) {
    return OutputList::dictListFromModelList(panels);
}

// Starts from a newly constructed panel, so the copy is unselected and its run-time fields are
// unset. If this panel has no common part, the copy keeps the default one made by the constructor.
std::shared_ptr<OutputModel> OutputModel::copy() const {
    auto m = std::make_shared<OutputModel>();
    if (auto whole = output_WholeModel.get()) {
        m->output_WholeModel.set(whole->copy());
    }
    copyStoredFields(*this, *m);
    return m;
}

void OutputModel::copydataOutputModel(const OutputModel* src, OutputModel* dst) {
    // Copying a panel onto itself is skipped as well.
    if (src && dst && src != dst) {
        copyStoredFields(*src, *dst);
    }
}

// Falls through from exact matches to day-month-year: "en" gives 1, "ko" gives 0, and "fr", which
// matches nothing here, gives 2.
int32_t OutputModel::defaultDateTimeType() {
    if (PgwUtilsMethod::isEqualToLocaleStr("ja")) {
        return 3;
    }
    if (PgwUtilsMethod::isEqualToLocaleStr("en")) {
        return 1;
    }
    for (const char* code : {"zh-Hans", "zh-Hant", "ko"}) {
        if (PgwUtilsMethod::isEqualToLocaleStr(code)) {
            return 0;
        }
    }
    return 2;
}

// The first exact match wins: "pt" gives 10, while a language outside the table, such as "sv",
// gives 2, the same as "en".
int32_t OutputModel::defaultOCRLangType() {
    for (const auto& [code, language] : kOCRLanguageOfLocale) {
        if (PgwUtilsMethod::isEqualToLocaleStr(code)) {
            return language;
        }
    }
    return 2;
}

OptString OutputModel::fileSavePath() const {
    // Taken once into a local, so the empty test and the expansion work on the same value.
    OptString path = fileSavePath_.get();
    if (!path || path->empty()) {
        return std::nullopt;
    }
    return KD_Func::expandTilde(*path);
}

bool OutputModel::isValidPlugin() const {
    OptString id = pluginID.get();
    return id && !id->empty();
}

std::string OutputModel::dispFileFormatType() const {
    // Checked before the cast, because -1 as size_t would index far outside the array. A stored 4
    // gives an empty text.
    if (fileFormatType < 0 || fileFormatType >= static_cast<int32_t>(kFileFormatKeys.size())) {
        return {};
    }
    return Localization::main()->localizedString(kFileFormatKeys[static_cast<size_t>(fileFormatType)]);
}

OptImage OutputModel::dispFileFormatImage() const {
    if (fileFormatType < 0 || fileFormatType >= static_cast<int32_t>(kFileFormatImages.size())) {
        return std::nullopt;
    }
    return ImageCatalog::imageNamed(kFileFormatImages[static_cast<size_t>(fileFormatType)]);
}

OptImage OutputModel::dispIcon() const {
    // The local shared pointer keeps the common part alive while its paths are read, even if
    // output_WholeModel is replaced meanwhile.
    std::shared_ptr<WholeModel> whole = output_WholeModel.get();
    if (!whole) {
        return std::nullopt;
    }
    return WholeModel::iconImageWithPath(whole->useAlternateIcon ? whole->alternateIconPath.get()
                                                                 : whole->iconPath.get());
}

const char* fileExtensionOfFormat(int32_t fileFormatType) {
    switch (fileFormatType) {
    case 0:
        return "pdf";
    case 1:
        return "tiff";
    case 2:
        return "jpg";
    // Takes 3 and also values outside the enum: 7 gives "png" here, though dispFileFormatType()
    // gives an empty text for it.
    default:
        return "png";
    }
}

} // namespace pgw
