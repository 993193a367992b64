// Converts the previous version's preferences (a dictionary) into job
// dictionaries of this version and two preference values.  A converter only:
// the controller finds and reads the old file, asks the user, supplies blank
// job dictionaries and applies the result.  On Linux no previous version ever
// wrote such a file; the converter serves files brought along and tests.
#pragma once

#include "app/foundation/Value.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace pgw {

class ImportLegacyDataCntlr {
public:
    static constexpr const char* kImportedIsPGWResidingKey = "Imported_IsPGWResidingKey";
    static constexpr const char* kImportedIsShowPlugInScanKey = "Imported_IsShowPlugInScanKey";
    static constexpr const char* kImportedJobListKey = "Imported_JobModel_DictListKey";

    // A conversion that cannot be made: the job (or the preference) it
    // concerns is left out and the failure flag is set; the import goes on.
    class Failure : public std::exception {
    public:
        const char* what() const noexcept override { return "import failure"; }
    };

    // A new dictionary of a saved job with one default input and one default output.
    using BlankJobBlock = std::function<std::optional<Dict>()>;

    // The shared importer, made on first use after start or after terminate.
    static std::shared_ptr<ImportLegacyDataCntlr> sharedImportLegacyDataCntlr();
    static void terminateImportLegacyDataCntlr();

    // The import result (never none, maybe empty).  `*pIsInErr` becomes true
    // when anything failed or any of the three result keys is missing.
    Dict importLegacyJobModel(const Dict* old, const BlankJobBlock& createBlankJob, bool* pIsInErr) const;

    // Stores `obj` under `key`; throws Failure when the dictionary or the value is none.
    static void setObjectIfContainsKeyOnDict(Dict* dict, const Value& obj, std::string_view key);
};

} // namespace pgw
