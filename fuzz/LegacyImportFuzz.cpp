// The previous version's preferences file as the importer converts it into
// jobs of this version, and the imported jobs made into models as the
// controller applies them.
//
// Input: a first byte; bit 0 clear: the rest is the whole file, in either
// property-list encoding; set: the rest is the archived job list the file
// holds under "MainJobJLMdlKey", beside the two preference values.
#include "AppWorld.h"
#include "FuzzInput.h"
#include "app/foundation/ImportLegacyDataCntlr.h"
#include "app/foundation/InputModel.h"
#include "app/foundation/JobModel.h"
#include "app/foundation/OutputModel.h"
#include "foundation/PropertyList.h"

#include <memory>
#include <optional>

namespace {

std::optional<pgw::Dict> BlankJob() {
    pgw::JobModel job;
    job.jobInputModel_List.set({std::make_shared<pgw::InputModel>()});
    job.jobOutputModel_List.set({std::make_shared<pgw::OutputModel>()});
    pgw::Dict d;
    job.saveJobModel(&d);
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) // longer inputs add time, not paths
        return 0;
    qxfuzz::PrepareAppWorld();
    qxfuzz::FuzzInput in(data, size);
    const bool archiveOnly = (in.u8() & 1) != 0;
    const std::vector<uint8_t> rest = in.rest();
    std::optional<pgw::Dict> old;
    if (archiveOnly) {
        old.emplace();
        (*old)["MainJobJLMdlKey"] = pgw::Value(pgw::Bytes(rest.begin(), rest.end()));
        (*old)["PrefsIsPGWResidingKey"] = pgw::Value(true);
        (*old)["PrefsIsShowPlugInScanKey"] = pgw::Value(false);
    } else if (std::optional<pgw::Value> file = qx::foundation::DecodePlist(rest.data(), rest.size());
               file && file->dict()) {
        old = *file->dict();
    }
    if (!old)
        return 0;
    bool failed = false;
    const pgw::Dict result = pgw::ImportLegacyDataCntlr::sharedImportLegacyDataCntlr()->importLegacyJobModel(
        &*old, BlankJob, &failed);
    const auto jobs = pgw::JobModel::modelListFromDictList(
        pgw::find(&result, pgw::ImportLegacyDataCntlr::kImportedJobListKey));
    for (const auto& job : jobs) {
        pgw::Dict back;
        job->saveJobModel(&back);
    }
    return 0;
}
