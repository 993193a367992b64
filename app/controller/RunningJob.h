// The copy of the job that a scan runs (the panel it came from is never
// touched), and the output of it that is being written.
#pragma once

#include "app/foundation/Guarded.h"
#include "app/foundation/JobModel.h"

#include <memory>

namespace pgw {

// The job's output at its `outputIndex`; null for no job or an index outside its outputs.
inline std::shared_ptr<OutputModel> curOutputModelOfJobModel(const JobModel* job) {
    if (!job) {
        return nullptr;
    }
    auto outputs = job->jobOutputModel_List.get();
    if (job->outputIndex < 0 || size_t(job->outputIndex) >= outputs.size()) {
        return nullptr;
    }
    return outputs[size_t(job->outputIndex)];
}

using RunningJobSlot = Guarded<std::shared_ptr<JobModel>>;

} // namespace pgw
