// pagewick-job: runs one job panel's scan job without windows.
//
//   pagewick-job [--settings FILE] [--job N] [--timeout SECONDS] [--times]
//   pagewick-job [--settings FILE] --list
//
// The settings are the application's stored ones, or those of FILE (a
// property list of the stored form).  The job runs against the installed
// data source through our manager (TWAIN_DS_PATH names other folders); each
// state change, panel and written file is printed (after the seconds since
// the start with --times).  Exit status 0 when the
// job ended with its files, 1 on an error (printed with its key), 2 for a
// bad command line.
#include "JobConsole.h"

#include "app/controller/job/FileNameSettingCntlr.h"
#include "app/controller/plugins/PluginHost.h"
#include "app/controller/twain/PgwDeviceCntlr.h"
#include "app/foundation/AppBundle.h"
#include "app/foundation/KD_Func.h"
#include "app/foundation/Localization.h"
#include "foundation/PropertyList.h"
#include "foundation/RunLoop.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

using namespace pgw;

namespace {

struct Arguments {
    std::string settings;
    int job = 1;
    bool list = false;
    double timeout = 600;
    bool times = false;
};

int usage() {
    std::fprintf(stderr, "usage: pagewick-job [--settings FILE] [--job N] [--timeout SECONDS] [--times]\n"
                         "       pagewick-job [--settings FILE] --list\n");
    return 2;
}

bool parse(int argc, char** argv, Arguments* args) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--settings" && hasValue) {
            args->settings = argv[++i];
        } else if (a == "--job" && hasValue) {
            char* end = nullptr;
            args->job = int(std::strtol(argv[++i], &end, 10));
            if (*end != '\0' || args->job < 1)
                return false;
        } else if (a == "--timeout" && hasValue) {
            char* end = nullptr;
            args->timeout = std::strtod(argv[++i], &end);
            if (*end != '\0' || args->timeout <= 0)
                return false;
        } else if (a == "--times") {
            args->times = true;
        } else if (a == "--list") {
            args->list = true;
        } else {
            return false;
        }
    }
    return true;
}

// Run from the build tree, the resources are the source tree's.
void useResources() {
    AppBundle bundle = *AppBundle::main();
    if (!KD_Func::isDirectory(bundle.resourcePath + "/strings")) {
        bundle.resourcePath = PGW_SOURCE_RESOURCES;
        AppBundle::setMain(std::move(bundle));
    }
}

std::shared_ptr<AppModel> loadSettings(const std::string& file, std::string* error) {
    if (file.empty())
        return AppModel::initWithAppModelDict(nullptr);
    std::ifstream in(file, std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(in), {}};
    const auto value = in ? qx::foundation::DecodePlist(bytes) : std::nullopt;
    const Dict* dict = value ? value->dict() : nullptr;
    if (!dict) {
        *error = "the settings file " + file + " is not a property list of settings";
        return nullptr;
    }
    return AppModel::initWithAppModelDict(dict);
}

} // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!parse(argc, argv, &args))
        return usage();
    useResources();

    std::string error;
    auto model = loadSettings(args.settings, &error);
    if (!model) {
        std::fprintf(stdout, "error: %s\n", error.c_str());
        return 1;
    }
    const auto jobs = model->jobModel_List.get();
    if (args.list) {
        for (size_t i = 0; i < jobs.size(); ++i) {
            const auto whole = jobs[i] ? jobs[i]->job_WholeModel.get() : nullptr;
            std::printf("%zu %s\n", i + 1,
                        whole ? Localization::main()->localizedString(whole->title.get().value_or("")).c_str()
                              : "");
        }
        return 0;
    }
    if (size_t(args.job) > jobs.size()) {
        std::printf("error: there is no job panel %d (%zu job panels)\n", args.job, jobs.size());
        return 1;
    }

    auto console = std::make_shared<job::JobConsole>(stdout, args.times);
    PluginHost plugins(model, PluginHost::Options{std::make_shared<PluginMenus>(), nullptr, nullptr});
    auto cntlr = job::makeConsoleController(model, console, plugins);

    cntlr->executeScan(ScanStart{true, kTagScanButton, uint32_t(args.job - 1)});
    auto& loop = qx::foundation::RunLoop::main();
    const auto bound = std::chrono::steady_clock::now() + std::chrono::duration<double>(args.timeout);
    // A start that never reached the data source leaves no job held.
    while (!console->isFinished() && (console->hasStarted() || cntlr->tmpCopyJobModel_Scan())) {
        if (std::chrono::steady_clock::now() > bound) {
            console->fail("the job did not end within " + std::to_string(int(args.timeout)) + " s");
            break;
        }
        loop.runOnce(0.05);
    }
    if (!console->isFinished() && !console->isFailed())
        console->fail("the job did not start");
    // The complete window's copy is gone with the controller.
    cntlr->shutdown();
    cntlr.reset();
    PgwDeviceCntlr::terminateDeviceCntlr();
    loop.runFor(0.0);
    AlertPresenter::setCurrent(nullptr);

    if (console->isFailed()) {
        std::printf("error: %s\n", console->errorText().c_str());
        std::fflush(stdout);
        return 1;
    }
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}
