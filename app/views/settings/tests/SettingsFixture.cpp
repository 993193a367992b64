#include "SettingsFixture.h"

#include "KdUI.h"
#include "QtTestApp.h"
#include "app/foundation/AlertPresenter.h"
#include "app/foundation/ErrorKey.h"
#include "app/foundation/JobModel.h"

#include <sstream>

namespace pgw::test {

// Answers from the plugins map alone: an unknown id gives nullopt whatever the type, and a known
// one gives it for types other than 7, 9 and 1.
std::optional<Value> FakeSettingsHost::valueForPluginIDWithType(const std::string& id, int32_t type) const {
    auto it = plugins.find(id);
    if (it == plugins.end())
        return std::nullopt;
    if (type == 7)
        return Value(it->second.executable);
    if (type == 9)
        return Value(it->second.offersFileName);
    if (type == 1)
        return Value(id + " title");
    return std::nullopt;
}

int32_t FakeSettingsHost::copyPluginSetting(const std::string& pluginID, const std::string& settingID,
                                            std::optional<std::string>* newID) {
    // Noted before the lookup, so refused copies are listed too.
    copiedSettings.push_back(pluginID + ":" + settingID);
    auto it = plugins.find(pluginID);
    // An unknown plugin gives -1 and a known one its own copyResult; in both cases newID stays
    // untouched and no number is used up.
    if (it == plugins.end() || it->second.copyResult != 0)
        return it == plugins.end() ? -1 : it->second.copyResult;
    *newID = "copy-" + std::to_string(nextID++);
    return 0;
}

void FakeSettingsHost::createIDInPluginWithOutputModelList(
    const std::vector<std::shared_ptr<OutputModel>>& outputs) {
    for (const auto& out : outputs) {
        // Outputs without a plugin, or with a GUID already, are left alone, so a second call
        // changes nothing.
        if (!out->pluginID.get().value_or("").empty() && out->pluginGUID.get().value_or("").empty())
            out->pluginGUID.set("new-" + std::to_string(nextID++));
    }
}

SettingsTest::SettingsTest() {
    qx::ui::test::application();
}

void SettingsTest::SetUp() {
    FoundationTest::SetUp();
    qx::ui::test::application();
    KdUI::load();
    // Error panels show their keys, so tests read which rule refused.
    std::ostringstream table;
    for (const char* key : kErrorKeys)
        table << '"' << key << "\" = \"" << key << "\";\n";
    // These texts keep a placeholder after the key, so a filled-in 3 would read
    // "Err_NotPossibleContinue 3".
    table << "\"Err_NotCreatePdfAFromOCRLang\" = \"Err_NotCreatePdfAFromOCRLang %@\";\n";
    table << "\"Err_NotPossibleContinue\" = \"Err_NotPossibleContinue %d\";\n";
    writeStringTable("zz", table.str());
    useLanguages({"zz", "en"});
    AlertPresenter::setCurrent(alerts_);
}

void SettingsTest::TearDown() {
    // The presenter is global state, so it is withdrawn before the base fixture is taken down.
    AlertPresenter::setCurrent(nullptr);
    FoundationTest::TearDown();
}

std::vector<std::string> SettingsTest::shownErrors() const {
    std::vector<std::string> keys;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; alerts with other texts are skipped.
    for (const auto& alert : alerts_->shown())
        if (alert.message.rfind("Err_", 0) == 0)
            keys.push_back(alert.message);
    return keys;
}

void SettingsTest::turnRunLoop() {
    qx::ui::test::serviceRunLoop();
}

std::shared_ptr<InputModel> inputWithColorMode(int32_t colorType) {
    auto input = std::make_shared<InputModel>();
    input->scnStColorType = colorType;
    input->isUseDriverSetting = false;
    return input;
}

std::shared_ptr<OutputModel> folderOutput(int32_t fileFormat, const std::string& name) {
    auto out = std::make_shared<OutputModel>();
    out->fileFormatType = fileFormat;
    out->dateTimeType = 0;
    out->freeFileName.set(name);
    return out;
}

std::shared_ptr<OutputModel> pluginOutput(const std::string& pluginID, const std::string& settingID) {
    // Starts as a folder output of format 0 with the default name "Scan", then gains its plugin
    // ids.
    auto out = folderOutput(0);
    out->pluginID.set(pluginID);
    out->pluginGUID.set(settingID);
    return out;
}

std::shared_ptr<JobModel> jobOf(std::shared_ptr<InputModel> input,
                                std::vector<std::shared_ptr<OutputModel>> outputs) {
    auto job = std::make_shared<JobModel>();
    // The job shares the models with the caller, so later changes to them show in the job as well.
    job->jobInputModel_List.set({std::move(input)});
    job->jobOutputModel_List.set(std::move(outputs));
    return job;
}

} // namespace pgw::test
