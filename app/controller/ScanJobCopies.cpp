/*
 * Moves jobs in and out of two independent slots, one held by reference and shared with its owner,
 * the other kept here. The running slot takes a copy whose plug-in settings are duplicated where
 * possible, while the complete slot stores the very pointer it is given. Both go through
 * deleteSettingsOf to release the settings of a job they held.
 */
#include "app/controller/ScanJobCopies.h"

namespace pgw {

void ScanJobCopies::deleteSettingsOf(const JobModel& job) {
    if (!plugins_) {
        return;
    }
    // Outputs that are null, lack either identifier or belong to a plug-in that is not loaded are
    // passed over.
    for (auto& out : job.jobOutputModel_List.get()) {
        std::string plugin = out ? out->pluginID.get().value_or("") : "";
        std::string setting = out ? out->pluginGUID.get().value_or("") : "";
        if (!plugin.empty() && !setting.empty() && plugins_->isLoaded(plugin)) {
            plugins_->deleteID(plugin, setting);
        }
    }
}

// A different job arriving while one is held changes nothing; the caller must pass null first to
// free the slot.
void ScanJobCopies::setTmpCopyJobModel_Scan(const std::shared_ptr<JobModel>& job) {
    auto held = running_.get();
    if (job == held) {
        return;
    }
    if (job && !held) {
        auto copy = job->copy();
        for (auto& out : copy->jobOutputModel_List.get()) {
            if (!out) {
                continue;
            }
            std::string plugin = out->pluginID.get().value_or("");
            std::string setting = out->pluginGUID.get().value_or("");
            if (plugin.empty() || setting.empty()) {
                continue;
            }
            std::string newID;
            bool copied = plugins_ && plugins_->isLoaded(plugin) &&
                          plugins_->copyID(plugin, setting, &newID) == 0 && !newID.empty();
            // Without its own duplicate the copy keeps no setting, so that
            // dropping it never deletes the panel's.
            out->pluginGUID.set(copied ? std::optional<std::string>(newID) : std::nullopt);
        }
        running_.set(std::move(copy));
        return;
    }
    if (!job && held) {
        deleteSettingsOf(*held);
        running_.set(nullptr);
    }
}

void ScanJobCopies::setTmpJobModel_Complete(std::shared_ptr<JobModel> job) {
    auto held = complete_.get();
    if (held) {
        deleteSettingsOf(*held);
    }
    if (job != held) {
        complete_.set(std::move(job));
    }
}

} // namespace pgw
