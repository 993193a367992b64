// A job panel: one input, one to three outputs executed in order, two
// switches that shape the run and an optional scanner button.  A job runs
// only as a copy (the scan-job flow copies the job it starts).
#pragma once

#include "app/foundation/Guarded.h"
#include "app/foundation/InputModel.h"
#include "app/foundation/OutputModel.h"
#include "app/foundation/PanelModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pgw {

// The keys of a stored job's input and output lists.
inline constexpr const char* kJobInputListKey = "Job_JobInputModel_DictListKey";
inline constexpr const char* kJobOutputListKey = "Job_JobOutputModel_DictListKey";

// Where a job built on the fly came from: kind 0 the input indexes, 1 the
// output indexes, 2 the index of the job panel.
struct PanelOrigin {
    int32_t kind = 0;
    std::vector<int64_t> indexes;
    bool operator==(const PanelOrigin&) const = default;
};

class JobModel : public PanelModel {
public:
    JobModel();

    static std::shared_ptr<JobModel> initWithJobModelDict(const Dict* dict);
    // Writes the "Whole_" keys, both panel lists and the three values; never a selection.
    void saveJobModel(Dict* dict) const;
    static std::vector<std::shared_ptr<JobModel>> modelListFromDictList(const Value* list);
    static Array dictListFromModelList(const std::vector<std::shared_ptr<JobModel>>& panels);

    // A deep copy: copies of every input and output, no scanner button.
    std::shared_ptr<JobModel> copy() const;
    std::shared_ptr<PanelModel> copyPanel() const override { return copy(); }
    std::shared_ptr<WholeModel> wholeModel() const override { return job_WholeModel.get(); }

    Guarded<std::shared_ptr<WholeModel>> job_WholeModel;
    int32_t jobTabType = 0;  // tab shown in the job's setting window; not stored
    int32_t outputIndex = 0; // output being executed during a scan job; not stored
    Guarded<std::vector<std::shared_ptr<InputModel>>> jobInputModel_List;
    Guarded<std::vector<std::shared_ptr<OutputModel>>> jobOutputModel_List;
    bool isImageProcess = true; // open the page editing before the outputs are written
    bool isContinueScan = true; // offer to scan further pages before the outputs
    int32_t scanBtnStatus = -1; // the scanner button's bit (1, 2, 4 ... 256), -1 none
    Guarded<std::optional<std::vector<PanelOrigin>>> userInfoList; // not stored
};

} // namespace pgw
