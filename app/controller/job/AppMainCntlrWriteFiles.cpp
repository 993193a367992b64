// The hand-off of the current output's written files: each file gets its
// final name and moves to its destination folder; a plug-in output then
// hands the final paths to its plug-in.  The outcome is the next job state.
#include "app/controller/job/AppMainCntlr.h"

#include "app/foundation/ErrorKey.h"
#include "app/foundation/FileNameQuery.h"
#include "app/foundation/KD_Func.h"
#include "app/foundation/KD_Message.h"
#include "app/foundation/MainThread.h"
#include "app/foundation/PgwUtilsMethod.h"

namespace pgw {

namespace {

// "/tmp/x/a.pdf" gives "/tmp/x", and a bare "a.pdf" gives ".", the current folder.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::optional<std::string> destinationBySaveType(const OutputModel& out) {
    switch (out.saveType) {
    case 0:
        return KD_Func::defaultPictureFolder();
    case 1:
        return KD_Func::defaultDocumentFolder();
    case 2:
        return KD_Func::defaultDesktopPath();
    default:
        return out.fileSavePath();
    }
}

} // namespace

void AppMainCntlr::maybeSendFileToPlugin() {
    // Queued when 202 began; a job that left 202 meanwhile has nothing to hand off.
    if (appState_ != kAppStateHandOff)
        return;
    const auto job = job_.get();
    const auto out = curOutputModelOfJobModel(job.get());
    // The state is chosen here but set once at the very end. Every failure inside the try block is
    // thrown, so all of them meet in one handler that turns the result into the error state.
    int32_t next = kAppStateJobDone;
    try {
        if (!out)
            throw ErrorKey("Err_UnknownError");
        const bool isPlugin = out->isValidPlugin();
        const std::vector<std::string> written =
            files_.cpyWriteFilePathArray().value_or(std::vector<std::string>{});

        std::optional<std::string> folder;
        // Files for a plug-in stay in the folder they were written to and only get their final
        // names; other outputs move to the folder of their save type.
        if (isPlugin)
            folder = written.empty() ? std::nullopt : std::optional<std::string>(folderOf(written.front()));
        else
            folder = destinationBySaveType(*out);
        // A missing or vanished destination falls back to the picture folder. This also covers a
        // plug-in output without files, which fails further down.
        if (!folder || !KD_Func::isDirectory(*folder))
            folder = KD_Func::defaultPictureFolder();

        std::vector<std::string> finals;
        for (const std::string& file : written) {
            const std::string name = FileNameQuery::currentFileNameOf(out.get());
            if (name.empty() || !folder)
                throw ErrorKey("Err_MakeFileNameFailed");
            const auto path = files_.checkFilePath(*folder + "/" + name, false);
            if (!path)
                throw ErrorKey("Err_MakeFileNameFailed");
            if (!PgwUtilsMethod::enhancedMovePath(file, *path))
                throw ErrorKey("Err_FileWriteFailed");
            finals.push_back(*path);
        }
        // The list is replaced only after every move has succeeded, so later readers find the
        // final paths and not the temporary ones.
        if (!finals.empty())
            files_.setWriteFilePathArray(finals);

        if (isPlugin) {
            if (finals.empty())
                throw ErrorKey("Err_NotFoundFile");
            const std::string pluginID = out->pluginID.get().value_or("");
            plugin::KdPGWPlugin* p =
                options_.plugins ? options_.plugins->pluginObjectByID(pluginID) : nullptr;
            // A missing plug-in list and an unknown identifier both end here as a null pointer.
            if (!p)
                throw ErrorKey("Err_UnknownError");
            plugin::KdPGWPlugin::ExecuteArgs args;
            args.id = out->pluginGUID.get().value_or("");
            args.fileList = finals;
            args.fileDelete = true;
            args.parentWindow = view().processWindow();
            setIsShowedPluginWin(true);
            plugin::KdPGWPluginResult rc = plugin::kResultOperationFailed;
            try {
                rc = p->executeOperationWithID(args);
            } catch (...) {
                // A plug-in's own failure ends the hand-off like a failed result.
            }
            // The inner handler lets no exception past, so the mark is cleared on success and on
            // failure alike.
            setIsShowedPluginWin(false);
            // The plug-in's result code travels inside the error, so the panel can make use of it.
            if (rc != plugin::kResultSuccess)
                throw ErrorKey("Err_NotPossibleContinue",
                               Dict{{ErrorKey::kPluginErrCodeKey, Value(int64_t(rc))}});
        }

        const auto outputs = job->jobOutputModel_List.get();
        // With two outputs and index 0, 1 < 2 holds: the index becomes 1, the view shows 2 and the
        // job returns to writing. The next time 2 < 2 fails and the job is done.
        if (size_t(job->outputIndex) + 1 < outputs.size()) {
            ++job->outputIndex;
            next = kAppStateOutputWriting;
            view().setCurrentOutput(job->outputIndex + 1);
        }
    } catch (...) {
        // Whatever failed, the job goes back to the scan screen with its panel.
        const std::exception_ptr error = std::current_exception();
        // The lambda can refer to the local `error` because the call waits until the panel code
        // has run.
        MainThread::performAndWait([&] { KD_Message::showErrorPanel(error); });
        next = kAppStateHandOffError;
    }
    setAppStateNum(next);
}

} // namespace pgw
