/*
 * Converts a job panel to and from its stored dictionary and makes deep copies of it. Loading and
 * saving hand the same flat dictionary to the whole model and to the job's own keys, while the
 * inputs and outputs are nested lists under two keys. The list functions run the same load and
 * save methods over many jobs, so a new stored value needs its line in both.
 */
#include "app/foundation/JobModel.h"

#include "app/foundation/SettingsAccess.h"

namespace pgw {

namespace {

using JobList = PanelList<JobModel, &JobModel::initWithJobModelDict, &JobModel::saveJobModel>;

constexpr const char* kIsImageProcessKey = "Job_IsImageProcessKey";
constexpr const char* kIsContinueScanKey = "Job_IsContinueScanKey";
constexpr const char* kScanBtnStatusKey = "Job_ScanBtnStatusKey";

} // namespace

JobModel::JobModel() : job_WholeModel(std::make_shared<WholeModel>()) {}

std::shared_ptr<JobModel> JobModel::initWithJobModelDict(const Dict* dict) {
    auto m = std::make_shared<JobModel>();
    SettingsReader in(dict);
    m->job_WholeModel.set(WholeModel::initWithWholeModelDict(dict));
    // A missing list key leaves the new job's list empty.
    if (const Value* inputs = in.value(kJobInputListKey)) {
        m->jobInputModel_List.set(InputModel::modelListFromDictList(inputs));
    }
    if (const Value* outputs = in.value(kJobOutputListKey)) {
        m->jobOutputModel_List.set(OutputModel::modelListFromDictList(outputs));
    }
    in.read(kIsImageProcessKey, m->isImageProcess);
    in.read(kIsContinueScanKey, m->isContinueScan);
    in.read(kScanBtnStatusKey, m->scanBtnStatus);
    return m;
}

void JobModel::saveJobModel(Dict* dict) const {
    SettingsWriter out(dict);
    // With no whole model set, its keys are left out and the job's own are still written.
    if (auto whole = job_WholeModel.get()) {
        whole->saveWholeModel(dict);
    }
    out.write(kJobInputListKey, InputModel::dictListFromModelList(jobInputModel_List.get()));
    out.write(kJobOutputListKey, OutputModel::dictListFromModelList(jobOutputModel_List.get()));
    out.write(kIsImageProcessKey, isImageProcess);
    out.write(kIsContinueScanKey, isContinueScan);
    out.write(kScanBtnStatusKey, scanBtnStatus);
}

std::vector<std::shared_ptr<JobModel>> JobModel::modelListFromDictList(const Value* list) {
    return JobList::modelListFromDictList(list);
}

Array JobModel::dictListFromModelList(const std::vector<std::shared_ptr<JobModel>>& panels) {
    return JobList::dictListFromModelList(panels);
}

// Carries over the unstored tab, output index and origins, which a save and reload would lose.
std::shared_ptr<JobModel> JobModel::copy() const {
    auto m = std::make_shared<JobModel>();
    if (auto whole = job_WholeModel.get()) {
        m->job_WholeModel.set(whole->copy());
    }
    m->jobTabType = jobTabType;
    m->outputIndex = outputIndex;
    std::vector<std::shared_ptr<InputModel>> inputs;
    for (const auto& input : jobInputModel_List.get()) {
        // A null entry stays null, so positions in the copy match those in the source.
        inputs.push_back(input ? input->copy() : nullptr);
    }
    m->jobInputModel_List.set(std::move(inputs));
    std::vector<std::shared_ptr<OutputModel>> outputs;
    for (const auto& output : jobOutputModel_List.get()) {
        outputs.push_back(output ? output->copy() : nullptr);
    }
    m->jobOutputModel_List.set(std::move(outputs));
    m->isImageProcess = isImageProcess;
    m->isContinueScan = isContinueScan;
    // An unset origin list becomes an empty one, so a copy's list is set even where the source's
    // was not.
    m->userInfoList.set(userInfoList.get().value_or(std::vector<PanelOrigin>{}));
    return m;
}

} // namespace pgw
