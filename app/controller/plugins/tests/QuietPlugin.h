// An output plug-in for tests that says yes to everything and does nothing:
// a fake derives from it and answers only what its test is about.
#pragma once

#include "app/controller/plugins/KdPGWPlugin.h"

namespace pgw::test {

// Holds no state, so its answers don't depend on the order of calls, and disconnect works without
// an earlier connect. Not each answer is a yes: link labels, the setting buttons and the summary
// are reported as absent, and importing or exporting a folder returns kResultNotOffered.
class QuietPlugin : public plugin::KdPGWPlugin {
public:
    using Result = plugin::KdPGWPluginResult;
    Result connect() override { return 0; }
    Result disconnect() override { return 0; }
    bool acceptsStoredSettings(const Value&) override { return true; }
    // Reports success without writing the output, so the caller's optional keeps what it held
    // before. A fake whose test needs an ID back must override this, and copyID likewise.
    Result createID(std::optional<std::string>*) override { return 0; }
    Result copyID(const std::string&, std::optional<std::string>*) override { return 0; }
    Result deleteID(const std::string&) override { return 0; }
    Result isSupportedFileType(const std::string&, bool* enabled) override {
        *enabled = true;
        return 0;
    }
    Result executeOperationWithID(const ExecuteArgs&) override { return 0; }
    Result isSupportLinkButton(const std::string&, bool* enabled) override {
        *enabled = false;
        return 0;
    }
    // Resets the optional, so a label left over from an earlier call can't be taken for this
    // plug-in's own.
    Result copyLinkLable(const std::string&, std::optional<std::string>* label) override {
        label->reset();
        return 0;
    }
    Result clickedLinkLabel(const std::string&) override { return 0; }
    Result showSettingWithID(const std::string&, void*) override { return 0; }
    Result showCommonSettingWithParentWindow(void*) override { return 0; }
    Result showSettingSummaryWithID(const std::string&, std::string* summary) override {
        // The summary pointer may be null; the call then still succeeds. Otherwise old text is
        // removed, leaving an empty string.
        if (summary)
            summary->clear();
        return 0;
    }
    // A separate result code lets a caller tell "doesn't do this" from the plain 0 used for
    // success.
    Result importSettingFromFolder(const std::string&) override { return plugin::kResultNotOffered; }
    Result exportSettingToFolder(const std::string&) override { return plugin::kResultNotOffered; }
    std::optional<std::string> getName() override { return "Quiet"; }
    std::optional<std::string> getTitle() override { return "Quiet"; }
    std::optional<std::string> getDescription() override { return std::nullopt; }
    std::optional<std::string> getVersion() override { return "1"; }
    std::optional<std::string> getIcon() override { return std::nullopt; }
    bool getShowSettingButton() override { return false; }
    bool getShowCommonSettingButton() override { return false; }
    bool getIsExecutable() override { return true; }
    bool getShowSettingSummary() override { return false; }
    bool getShowFileNameSetting() override { return true; }
    bool getShowFileTypeSetting() override { return true; }
};

} // namespace pgw::test
