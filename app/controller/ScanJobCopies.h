// The two copies of a job that live apart from its panel: the running job
// and the finished job the complete window shows.  Each copy holds its own
// duplicates of its outputs' plug-in settings, and dropping a copy deletes
// them, never the panel's own.
#pragma once

#include "app/controller/RunningJob.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pgw {

// The plug-in settings as the job copies use them; answers as the plug-ins give them (0 success).
class PluginSettingStore {
public:
    virtual ~PluginSettingStore() = default;
    virtual bool isLoaded(const std::string& pluginID) const = 0;
    virtual int32_t copyID(const std::string& pluginID, const std::string& settingID, std::string* newID) = 0;
    virtual int32_t deleteID(const std::string& pluginID, const std::string& settingID) = 0;
};

class ScanJobCopies {
public:
    ScanJobCopies(RunningJobSlot& running, PluginSettingStore* plugins)
        : running_(running), plugins_(plugins) {}

    // A job is copied in (with duplicated plug-in settings) only while none
    // is held; none drops the held copy and deletes its duplicates.
    void setTmpCopyJobModel_Scan(const std::shared_ptr<JobModel>& job);
    std::shared_ptr<JobModel> tmpCopyJobModel_Scan() const { return running_.get(); }
    void setTmpJobModel_Complete(std::shared_ptr<JobModel> job);
    std::shared_ptr<JobModel> tmpJobModel_Complete() const { return complete_.get(); }

private:
    void deleteSettingsOf(const JobModel& job);

    RunningJobSlot& running_;
    PluginSettingStore* plugins_;
    Guarded<std::shared_ptr<JobModel>> complete_;
};

} // namespace pgw
