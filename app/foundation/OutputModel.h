// An output panel: the file format and its options, the file-name rule, and
// where the files go: a folder, or an output plug-in when `pluginID` names one.
#pragma once

#include "app/foundation/Guarded.h"
#include "app/foundation/PanelModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pgw {

class OutputModel;

// The file formats of an output (OutputModel::fileFormatType).
enum OutputFileFormat : int32_t {
    kFormatPDF = 0,
    kFormatTIFF = 1,
    kFormatJPEG = 2,
    kFormatPNG = 3,
};

// One per-plug-in working copy kept by the output setting window while it
// edits an output: the plug-in ("-1" for saving to a folder), that choice's
// default output and the copy the user modified.
struct EditingPluginInfo {
    std::string pluginID;
    std::shared_ptr<OutputModel> defaultModel;
    std::shared_ptr<OutputModel> modifiedModel;
};

class OutputModel : public PanelModel {
public:
    OutputModel();

    static std::shared_ptr<OutputModel> initWithOutputModelDict(const Dict* dict);
    void saveOutputModel(Dict* dict) const;
    static std::vector<std::shared_ptr<OutputModel>> modelListFromDictList(const Value* list);
    static Array dictListFromModelList(const std::vector<std::shared_ptr<OutputModel>>& panels);

    // Stored fields and a fresh common part; never the run-time fields.
    std::shared_ptr<OutputModel> copy() const;
    std::shared_ptr<PanelModel> copyPanel() const override { return copy(); }
    // The stored fields of `src` into `dst`, leaving `dst`'s common part,
    // selection and run-time fields alone; nothing when either is null.
    static void copydataOutputModel(const OutputModel* src, OutputModel* dst);

    // First preferred localisation -> date form and recognition language.
    static int32_t defaultDateTimeType();
    static int32_t defaultOCRLangType();

    // The destination folder with a leading "~" expanded; none when the
    // stored path is none or empty.  Every reader goes through this getter.
    OptString fileSavePath() const;
    void setFileSavePath(OptString path) { fileSavePath_.set(std::move(path)); }

    bool isValidPlugin() const;
    std::shared_ptr<WholeModel> wholeModel() const override { return output_WholeModel.get(); }
    std::string dispFileFormatType() const;
    OptImage dispFileFormatImage() const;
    OptImage dispIcon() const override;

    Guarded<std::shared_ptr<WholeModel>> output_WholeModel;
    Guarded<OptString> pluginID;     // bundle file name of the plug-in, "" to save into a folder
    Guarded<OptString> pluginGUID;   // the plug-in's identifier of this output's settings
    Guarded<OptString> freeFileName; // free text of the file name
    bool isUseFNSetting = true;
    bool isAddDateTime = true;
    int32_t dateTimeType = 0; // 0 y-m-d, 1 m-d-y, 2 d-m-y, 3 the Japanese y-m-d form
    bool isAddNumber = false;
    int32_t digitType = 2; // digits of the sequence number minus one
    int32_t startNum = 1;
    int32_t fileFormatType = 0; // an OutputFileFormat
    int32_t fileOp_MultiType_PDF = 0;
    int32_t multiPageNum_PDF = 1;
    bool isPDFA = false;
    int32_t fileOp_CompType = 0;
    int32_t compRate_PDF = 3;
    bool isAddOCR = true;
    int32_t fileOp_OCRLangType = 2;
    int32_t fileOp_MultiType_TIFF = 0;
    int32_t multiPageNum_TIFF = 1;
    int32_t compRate_JPEG = 3;
    int32_t saveType = 0; // 0 Pictures, 1 Documents, 2 Desktop, other: fileSavePath

    // Run-time fields, never stored or copied.
    Guarded<std::optional<std::vector<EditingPluginInfo>>> tmpEditingPluginInfoList;
    Guarded<OptString> tmpDirForSendPlugin;
    Guarded<std::optional<std::vector<std::string>>> writeFilePathArray;

private:
    Guarded<OptString> fileSavePath_;
};

// The file extension of an output's file format (fileFormatType).
const char* fileExtensionOfFormat(int32_t fileFormatType);

} // namespace pgw
