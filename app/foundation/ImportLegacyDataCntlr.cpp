/*
 * Turns an old preferences dictionary into a result with up to three entries: two booleans and a
 * list of converted jobs. importLegacyJobModel decodes the archived job table, picks entries by
 * numeric key and has importJob fill a blank job from each. Constant tables pair old keys with new
 * ones and name a conversion, and the import functions walk them, copying only what the old data
 * holds. A value that cannot be converted throws Failure, which unwinds to importLegacyJobModel,
 * costs that one job and raises the error flag. The importer object holds no data of its own.
 */
#include "app/foundation/ImportLegacyDataCntlr.h"

#include "app/foundation/InputModel.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "app/foundation/ServiceSlot.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

namespace pgw {

namespace {

using Cntlr = ImportLegacyDataCntlr;

// How an old value becomes a new one.
enum class Conv {
    AsStored,  // the old object unchanged
    Bool,      // a boolean number
    Integer,   // a 32-bit integer, stored as an integer number
    ColorType, // an integer with the old colour types 2 and 3 renumbered
    BoolToInt, // a boolean turned into the integer 1 or 0
    DateTime,  // an integer; the Japanese form 3 only where Japanese is the language
};

// Mapping table 1: panel-level scan settings, with the full-automatic job's fixed value.
struct ScanSetting {
    const char* oldKey;
    const char* newKey;
    Conv conv;
    // Replaces the converted value when the old settings have full-automatic mode on; a Conv::Bool
    // row reads it as zero or non-zero.
    int64_t fullAuto;
};
constexpr ScanSetting kScanSettings[] = {
    {"ScnMdlScnStColTypeKey", "Input_ScnStColorTypeKey", Conv::ColorType, 0},
    {"ScnMdlScnStPapSizeTypeKey", "Input_ScnStPaperSizeTypeKey", Conv::Integer, 0},
    {"ScnMdlScnStResTypeKey", "Input_ScnStResolutionTypeKey", Conv::Integer, 0},
    {"ScnMdlScnStReaderSideTypeKey", "Input_ScnStReaderSideTypeKey", Conv::Integer, 0},
    {"ScnMdlIsRevisionSlopeKey", "Input_ScnStSkewTypeKey", Conv::BoolToInt, 1},
    {"ScnMdlIsRecCharDirKey", "Input_IsRecCharDirKey", Conv::Bool, 1},
    {"ScnMdlIsUseDriverSettingKey", "Input_IsUseDriverSettingKey", Conv::Bool, 0},
};

// Table 3: what a function type writes as plug-in and which suffix its settings carry.
struct Function {
    int32_t type;
    const char* pluginID; // null: none, or the old job's own plug-in for type 4
    const char* suffix;   // null: no settings are imported
};
// A type that matches no row, such as 0 or 9, falls to kSaveToFolder. Type 2 names a plug-in but
// no suffix, so its old settings are not looked at.
constexpr Function kFunctions[] = {
    {1, "AttachToMail.plugin", "1"},
    {2, "PrintOut.plugin", nullptr},
    {3, "OpenInApp.plugin", "2"},
    {4, nullptr, "3"},
};
// With no plug-in here and a type other than 4, importFunction leaves the blank job's
// Output_PluginIDKey as it came.
constexpr Function kSaveToFolder = {0, nullptr, "0"};

// Mapping table 4: output settings, read under the name plus the function's suffix.
struct OutputSetting {
    const char* oldName;
    const char* newKey;
    Conv conv;
    bool folderOnly; // read only for suffix "0"
};
// The suffix goes after the whole old name: for type 1, FncMdlIsAddOCRKey is looked up as
// FncMdlIsAddOCRKey1 and stored as Output_IsAddOCRKey.
constexpr OutputSetting kOutputSettings[] = {
    {"FncMdlPartFileNameKey", "Output_FreeFileNameKey", Conv::AsStored, false},
    {"FncMdlIsAddDateTimeKey", "Output_IsAddDateTimeKey", Conv::Bool, false},
    {"FncMdlDateTimeTypeKey", "Output_DateTimeTypeKey", Conv::DateTime, false},
    {"FncMdlIsAddNumberKey", "Output_IsAddNumberKey", Conv::Bool, false},
    {"FncMdlDigitTypeKey", "Output_DigitTypeKey", Conv::Integer, false},
    {"FncMdlStartNumKey", "Output_StartNumKey", Conv::Integer, false},
    {"FncMdlFileFormatTypeKey", "Output_FileFormatTypeKey", Conv::Integer, false},
    {"FncMdlFF_MultiType_PDFKey", "Output_FileOp_MultiType_PDFKey", Conv::Integer, false},
    {"FncMdlMultiPageNum_PDFKey", "Output_MultiPageNum_PDFKey", Conv::Integer, false},
    {"FncMdlIsPDFAKey", "Output_IsPDFAKey", Conv::Bool, false},
    {"FncMdlFF_CompTypeKey", "Output_FileOp_CompTypeKey", Conv::Integer, false},
    {"FncMdlCompRate_PDFKey", "Output_CompRate_PDFKey", Conv::Integer, false},
    {"FncMdlIsAddOCRKey", "Output_IsAddOCRKey", Conv::Bool, false},
    {"FncMdlFF_OCRLangTypeKey", "Output_FileOp_OCRLangTypeKey", Conv::Integer, false},
    {"FncMdlFF_MultiType_TIFFKey", "Output_FileOp_MultiType_TIFFKey", Conv::Integer, false},
    {"FncMdlMultiPageNum_TIFFKey", "Output_MultiPageNum_TIFFKey", Conv::Integer, false},
    {"FncMdlCompRate_JPEGKey", "Output_CompRate_JPEGKey", Conv::Integer, false},
    {"FncMdlSaveTypeKey", "Output_SaveTypeKey", Conv::Integer, true},
    {"FncMdlFileSavePathKey", "Output_FileSavePathKey", Conv::AsStored, true},
};

// Mapping table 5: job values (the title follows last).
struct JobValue {
    const char* oldKey;
    const char* newKey;
    Conv conv;
};
constexpr JobValue kJobValues[] = {
    {"JLMdlJList_IsConfirmOutputKey", "Job_IsImageProcessKey", Conv::Bool},
    {"JLMdlJList_IsContinueScanKey", "Job_IsContinueScanKey", Conv::Bool},
    {"JLMdlJList_ScanBtnStatusKey", "Job_ScanBtnStatusKey", Conv::Integer},
};

// The title decides whether an entry counts as a job at all: importJob skips an entry that has no
// non-empty string here.
constexpr const char* kTitleKey = "JLMdlJList_TitleKey";

bool readBool(const Value& v) {
    std::optional<bool> b = asBool(v);
    if (!b) {
        throw Cntlr::Failure();
    }
    return *b;
}

// A number wider than 32 bits keeps its low 32 bits, so 4294967298 reads as 2; a value that is no
// integer throws.
int32_t readInt32(const Value& v) {
    std::optional<int64_t> n = asInteger(v);
    if (!n) {
        throw Cntlr::Failure();
    }
    return static_cast<int32_t>(*n);
}

// The conversions that read a boolean or a number throw on a value of another kind, while AsStored
// passes the value on without looking at its type.
Value converted(const Value& v, Conv conv) {
    switch (conv) {
    case Conv::AsStored:
        return v;
    case Conv::Bool:
        return Value(readBool(v));
    case Conv::Integer:
        return Value(readInt32(v));
    case Conv::ColorType: {
        int32_t t = readInt32(v);
        // Both tests look at the old number, so the renumbering does not chain: old 2 becomes 3
        // and stays there, old 3 becomes 5, and 0, 1 or 4 pass unchanged.
        return Value(t == 2 ? 3 : t == 3 ? 5 : t);
    }
    case Conv::BoolToInt:
        return Value(readBool(v) ? 1 : 0);
    case Conv::DateTime: {
        int32_t t = readInt32(v);
        // Form 3 becomes 0 under any other language; forms such as 1 or 2 are kept everywhere.
        return Value(t == 3 && !PgwUtilsMethod::isEqualToLocaleStr("ja") ? 0 : t);
    }
    }
    return v;
}

// Mapping table 2 in the input panel's field order: an old key is the new
// one with "Input_" read as "Scn", except the input panel's skew-detect key.
Value capabilityValue(const Value& v, InputFieldType type) {
    // The field's type in the input table selects the number type that is stored. The 16-bit cases
    // keep the low bits: 65537 for a UInt16 field becomes 1.
    switch (type) {
    case InputFieldType::Int16:
        return Value(static_cast<int16_t>(readInt32(v)));
    case InputFieldType::UInt16:
        return Value(static_cast<uint16_t>(readInt32(v)));
    case InputFieldType::UInt32: {
        std::optional<int64_t> n = asInteger(v);
        if (!n) {
            throw Cntlr::Failure();
        }
        return Value(static_cast<uint32_t>(*n));
    }
    case InputFieldType::Float: {
        std::optional<float> f = asFloat(v);
        if (!f) {
            throw Cntlr::Failure();
        }
        return Value(*f);
    }
    case InputFieldType::Data:
        return v;
    default:
        return Value(readInt32(v));
    }
}

// Input_CAP_AUTOFEEDKey, for example, would become ScnCAP_AUTOFEEDKey. The new key must start with
// "Input_", because its first six characters are dropped without being compared.
std::string oldCapabilityKey(std::string_view newKey) {
    // The general rule would produce a doubled CCAP_ here, which is not the old spelling.
    if (newKey == "Input_CCAP_CCAP_KDI_SKEWDETECTKey") {
        return "ScnCCAP_KDI_SKEWDETECTKey";
    }
    return "Scn" + std::string(newKey.substr(std::string_view("Input_").size()));
}

const Dict& dictOrFail(const Value& v) {
    if (!v.dict()) {
        throw Cntlr::Failure();
    }
    return *v.dict();
}

// The first dictionary of the list under `key` of a blank job.
Dict& firstPanelOf(Dict& job, const char* key) {
    // Callers write through the returned reference, so the blank job is filled in place. A missing
    // key, a value that is no list, an empty list or a first element that is no dictionary throws,
    // as there would be no panel to write into.
    auto it = job.find(key);
    Array* list = it == job.end() ? nullptr : it->second.array();
    if (!list || list->empty() || !list->front().dict()) {
        throw Cntlr::Failure();
    }
    return *list->front().dict();
}

// Writes only the fields whose old key is present; the others keep what the blank job brought
// along.
void importScanSettings(const Dict& scan, Dict& input) {
    bool fullAuto = false;
    if (const Value* v = find(&scan, "ScnMdlIsFullAutoModeKey")) {
        fullAuto = readBool(*v);
    }
    for (const ScanSetting& s : kScanSettings) {
        if (const Value* v = find(&scan, s.oldKey)) {
            // Converted even in full-automatic mode, so an unreadable old value still fails the
            // job although the result is replaced just below.
            Value value = converted(*v, s.conv);
            if (fullAuto) {
                // The replacement keeps the kind of value the row stores: 1 becomes true for
                // Input_IsRecCharDirKey but stays the integer 1 for Input_ScnStSkewTypeKey.
                value = s.conv == Conv::Bool ? Value(s.fullAuto != 0) : Value(s.fullAuto);
            }
            Cntlr::setObjectIfContainsKeyOnDict(&input, value, s.newKey);
        }
    }
    for (const InputField& f : inputFieldTable()) {
        // Rows without a capability are the panel-level fields, which kScanSettings has covered;
        // full-automatic mode does not alter the rows that remain.
        if (!f.capability) {
            continue;
        }
        if (const Value* v = find(&scan, oldCapabilityKey(f.key))) {
            Cntlr::setObjectIfContainsKeyOnDict(&input, capabilityValue(*v, f.type), f.key);
        }
    }
}

// Without an old function type neither the plug-in nor any output setting is imported, and the
// output panel stays as the blank job made it.
void importFunction(const Dict& oldJob, Dict& output) {
    const Value* typeValue = find(&oldJob, "JLMdlJList_FunctionTypeKey");
    if (!typeValue) {
        return;
    }
    int32_t type = readInt32(*typeValue);
    const Function* f = &kSaveToFolder;
    for (const Function& candidate : kFunctions) {
        if (candidate.type == type) {
            f = &candidate;
        }
    }
    if (f->pluginID) {
        Cntlr::setObjectIfContainsKeyOnDict(&output, Value(f->pluginID), "Output_PluginIDKey");
    } else if (f->type == 4) {
        // Type 4 takes the ID the old job carried; if there is none, the blank job's value stays.
        if (const Value* id = find(&oldJob, "JLMdlJList_PluginIDKey")) {
            Cntlr::setObjectIfContainsKeyOnDict(&output, *id, "Output_PluginIDKey");
        }
    }
    const Value* settingsValue = find(&oldJob, "JLMdlJList_FuncSettingMdlKey");
    // Tested before dictOrFail, so for type 2 a settings value of the wrong kind does not fail the
    // job.
    if (!settingsValue || !f->suffix) {
        return;
    }
    const Dict& settings = dictOrFail(*settingsValue);
    // The view makes this a comparison of characters; two plain char pointers would be compared by
    // address.
    bool toFolder = std::string_view(f->suffix) == "0";
    for (const OutputSetting& s : kOutputSettings) {
        if (s.folderOnly && !toFolder) {
            continue;
        }
        if (const Value* v = find(&settings, std::string(s.oldName) + f->suffix)) {
            Cntlr::setObjectIfContainsKeyOnDict(&output, converted(*v, s.conv), s.newKey);
        }
    }
}

// The job indexes to import: every decimal key from 2 up, in ascending order.
std::vector<std::pair<int64_t, const Value*>> jobsFromIndexTwo(const Dict& jobs) {
    // The pointers refer into `jobs`, so the caller must keep that dictionary alive and unchanged
    // while it uses the list.
    std::vector<std::pair<int64_t, const Value*>> list;
    for (const auto& [key, job] : jobs) {
        int64_t index = 0;
        auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), index);
        // Accepts "2" and "10" but not "02", "2a" or a number too large for 64 bits, so no two
        // keys can yield the same index. An empty key already fails in `ec`, before key[0] is
        // read.
        bool canonical = ec == std::errc() && end == key.data() + key.size() && (key == "0" || key[0] != '0');
        if (canonical && index >= 2) {
            list.emplace_back(index, &job);
        }
    }
    // Sorting by number puts 2, 9, 10 in that order, where sorting the keys as text would put "10"
    // first.
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return list;
}

// One old job as a new job dictionary, or none when the job has no title.
std::optional<Dict> importJob(const Value& oldValue, const Cntlr::BlankJobBlock& createBlankJob) {
    const Dict* oldJob = oldValue.dict();
    const Value* title = oldJob ? find(oldJob, kTitleKey) : nullptr;
    // An untitled entry is skipped quietly, without a Failure and before a blank job is requested.
    if (!title || !title->string() || title->string()->empty()) {
        return std::nullopt;
    }
    // Each job needs its own blank; with no callback, or one that returns nothing, the job fails.
    std::optional<Dict> job = createBlankJob ? createBlankJob() : std::nullopt;
    if (!job) {
        throw Cntlr::Failure();
    }
    Dict& input = firstPanelOf(*job, "Job_JobInputModel_DictListKey");
    Dict& output = firstPanelOf(*job, "Job_JobOutputModel_DictListKey");
    if (const Value* scan = find(oldJob, "JLMdlJList_ScanSettingMdlKey")) {
        importScanSettings(dictOrFail(*scan), input);
    }
    importFunction(*oldJob, output);
    for (const JobValue& j : kJobValues) {
        if (const Value* v = find(oldJob, j.oldKey)) {
            Cntlr::setObjectIfContainsKeyOnDict(&*job, converted(*v, j.conv), j.newKey);
        }
    }
    Cntlr::setObjectIfContainsKeyOnDict(&*job, *title, "Whole_TitleKey");
    return job;
}

// The function-local static is built on the first call, so the slot does not depend on the order
// in which other files' globals are initialised.
ServiceSlot<ImportLegacyDataCntlr>& importerSlot() {
    static ServiceSlot<ImportLegacyDataCntlr> s([] { return std::make_shared<ImportLegacyDataCntlr>(); });
    return s;
}

} // namespace

std::shared_ptr<ImportLegacyDataCntlr> ImportLegacyDataCntlr::sharedImportLegacyDataCntlr() {
    return importerSlot().get();
}

void ImportLegacyDataCntlr::terminateImportLegacyDataCntlr() {
    // Callers that still hold the shared pointer keep their importer alive; only the slot lets go
    // of it.
    importerSlot().set(nullptr);
}

// Adds the entry or replaces an existing one; whether the key was there before is not tested.
void ImportLegacyDataCntlr::setObjectIfContainsKeyOnDict(Dict* dict, const Value& obj, std::string_view key) {
    if (!dict || obj.isNone()) {
        throw Failure();
    }
    dict->insert_or_assign(std::string(key), obj);
}

Dict ImportLegacyDataCntlr::importLegacyJobModel(const Dict* old, const BlankJobBlock& createBlankJob,
                                                 bool* pIsInErr) const {
    Dict result;
    bool failed = false;
    try {
        for (auto [oldKey, newKey] : {std::pair{"PrefsIsPGWResidingKey", kImportedIsPGWResidingKey},
                                      std::pair{"PrefsIsShowPlugInScanKey", kImportedIsShowPlugInScanKey}}) {
            if (const Value* v = find(old, oldKey)) {
                setObjectIfContainsKeyOnDict(&result, Value(readBool(*v)), newKey);
            }
        }
    } catch (const Failure&) {
        // A preference that cannot be read only marks the result; the job list below is still
        // imported.
        failed = true;
    }

    if (const Value* archived = find(old, "MainJobJLMdlKey")) {
        Array jobs;
        // Data that does not decode imports no job (and the missing result key sets the flag).
        std::optional<Value> decoded =
            archived->data() ? PgwUtilsMethod::decodeDataToDict(*archived->data()) : std::nullopt;
        if (decoded && decoded->dict()) {
            // `decoded` owns the jobs these pointers refer to and outlives the loop.
            for (const auto& [index, oldJob] : jobsFromIndexTwo(*decoded->dict())) {
                // One try per job: a job that throws halfway is dropped whole, because it joins
                // the list only after importJob returns.
                try {
                    if (std::optional<Dict> job = importJob(*oldJob, createBlankJob)) {
                        jobs.emplace_back(std::move(*job));
                    }
                } catch (const Failure&) {
                    failed = true; // this job stays out; the others go on
                }
            }
        }
        // An empty list is left out of the result, so the key test below reports an import without
        // jobs as an error.
        if (!jobs.empty()) {
            result.insert_or_assign(kImportedJobListKey, Value(std::move(jobs)));
        }
    }

    // Absence counts as failure even when nothing threw: old data with both preferences but only
    // untitled jobs still sets the flag.
    for (const char* key : {kImportedIsPGWResidingKey, kImportedIsShowPlugInScanKey, kImportedJobListKey}) {
        failed = failed || !result.count(key);
    }
    // The pointer may be null when the caller does not want the flag.
    if (pIsInErr) {
        *pIsInErr = failed;
    }
    return result;
}

} // namespace pgw
