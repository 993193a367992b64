// pagewick-job end to end: the built data source on the simulated scanner,
// through our manager and the application's controller, into PDF (with a
// text layer, PDF/A) and multi-page TIFF G4 files that outside tools judge;
// and the scanner's faults mid-job.
#include "ToolRun.h"
#include "WordArtwork.h"
#include "app/foundation/AppBundle.h"
#include "app/foundation/AppModel.h"
#include "foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace pgw;

using CommandRun = twscan_test::ToolRun;

// A command with its standard error in its output.
CommandRun shell(const std::string& command) {
    return twscan_test::RunCommand(command + " 2>&1");
}

struct Output {
    int32_t format = 0; // 0 PDF, 1 TIFF
    bool ocr = false;
    bool pdfa = false;
    bool jobWaitsForUser = false; // the job offers editing and further scans
};

class PagewickJob : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "pagewick_job_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (const char* sub : {"config", "cache", "tmp", "dest", "home"})
            fs::create_directories(root_ + "/" + sub);
        AppBundle bundle = AppBundle::installed(root_ + "/bin/pagewick-job");
        bundle.resourcePath = PGW_SOURCE_RESOURCES;
        AppBundle::setMain(bundle);
    }
    void TearDown() override {
        unlink(("/tmp/" + lockName()).c_str());
        fs::remove_all(root_);
    }
    std::string lockName() const { return "pgw_job_test_" + std::to_string(getpid()); }

    // One job panel: the first preset input made black and white (or grey),
    // at `dpi`, one side or both, with `output` into dest/.
    void writeSettings(const Output& output, int32_t colourType, int32_t resolutionType, bool duplex,
                       const std::string& file = {}, const std::string& dest = {}) {
        const Dict none;
        auto model = AppModel::initWithAppModelDict(&none);
        auto input = model->inputModel_List.get().at(0)->copy();
        input->scnStColorType = colourType;
        input->scnStResolutionType = resolutionType;
        input->scnStReaderSideType = duplex ? 2 : 1;
        input->scnStSkewType = 0;
        input->isRecCharDir = false;
        auto out = std::make_shared<OutputModel>();
        out->fileFormatType = output.format;
        out->isAddOCR = output.ocr;
        out->isPDFA = output.pdfa;
        out->fileOp_OCRLangType = 2;
        out->isUseFNSetting = false;
        out->freeFileName.set(std::string("Sheets"));
        out->saveType = 4;
        out->setFileSavePath(dest.empty() ? root_ + "/dest" : dest);
        auto job = std::make_shared<JobModel>();
        job->isImageProcess = output.jobWaitsForUser;
        job->isContinueScan = output.jobWaitsForUser;
        job->jobInputModel_List.set({input});
        job->jobOutputModel_List.set({out});
        model->jobModel_List.set({job});
        Dict saved;
        model->saveAppModel(&saved);
        const auto bytes = qx::foundation::EncodePlist(Value(saved), qx::foundation::PlistFormat::Xml);
        ASSERT_TRUE(bytes);
        std::ofstream(file.empty() ? root_ + "/settings.plist" : file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    }
    void writeStack(const std::string& sheets) {
        std::ofstream(root_ + "/stack.txt") << "qxsim-sheets 1\n" << sheets;
    }
    CommandRun job(const std::string& faults = "", const std::string& moreEnv = "") {
        std::string env = "HOME='" + root_ + "/home' XDG_CONFIG_HOME='" + root_ +
                          "/config' XDG_CACHE_HOME='" + root_ + "/cache' TMPDIR='" + root_ +
                          "/tmp' TWAIN_DS_PATH='" JOB_DS_DIR "' QXT72_LOCK_NAME=" + lockName() +
                          " QXT72_SIMULATOR='" + root_ + "/stack.txt'";
        if (!faults.empty())
            env += " QXT72_SIM_FAULTS=" + faults;
        if (!moreEnv.empty())
            env += " " + moreEnv;
        return shell(env + " '" PAGEWICK_JOB_PATH "' --timeout 240 --settings '" + root_ +
                     "/settings.plist'");
    }
    std::vector<std::string> destFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root_ + "/dest"))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Raw pages and written files left anywhere in the run's temporary folders.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> files;
        for (const char* sub : {"cache", "tmp"})
            for (const auto& e : fs::recursive_directory_iterator(root_ + "/" + sub))
                if (e.is_regular_file())
                    files.push_back(e.path().string());
        return files;
    }
    int pdfPages(const std::string& path) const {
        return std::atoi(shell("qpdf --show-npages '" + path + "'").output.c_str());
    }
    int tiffPages(const std::string& path) const {
        const std::string info = shell("tiffinfo '" + path + "'").output;
        int pages = 0;
        for (size_t at = info.find("TIFF Directory"); at != std::string::npos;
             at = info.find("TIFF Directory", at + 1))
            ++pages;
        return pages;
    }

    std::string root_;
};

TEST_F(PagewickJob, APdfWithTextLayerAndPdfAPassesTheOutsideTools) {
    // A small sheet of words keeps recognition short.
    writeStack("sheet paper=card front=words seed=7\n");
    writeSettings({0, true, true}, 5, 1, false);
    // The recognition library's dictionary loader keeps blocks it never
    // frees, inside the library: leaks are not looked for in this run.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const CommandRun run = job("", "ASAN_OPTIONS='" + std::string(asan ? asan : "") + ":detect_leaks=0'");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("state 203\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("file " + root_ + "/dest/Sheets.pdf\n"), std::string::npos) << run.output;
    ASSERT_EQ(destFiles(), std::vector<std::string>{"Sheets.pdf"});
    const std::string pdf = root_ + "/dest/Sheets.pdf";
    const CommandRun check = shell("qpdf --check '" + pdf + "'");
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(pdfPages(pdf), 1);
    // The recognised layer holds the sheet's words.
    EXPECT_NE(shell("pdffonts '" + pdf + "'").output.find("GlyphLess"), std::string::npos);
    const CommandRun text = shell("pdftotext '" + pdf + "' -");
    EXPECT_EQ(text.status, 0);
    const qxsim::WordArtwork sheet(4050, 2551, 7);
    ASSERT_GE(sheet.lines().size(), 3u);
    for (const std::string& line : sheet.lines()) {
        std::istringstream words(line);
        for (std::string word; words >> word;)
            EXPECT_NE(text.output.find(word), std::string::npos) << word << " in\n" << text.output;
    }
    EXPECT_NE(shell("grep -c 'pdfaid:part' '" + pdf + "'").output, "0\n") << "PDF/A metadata";
    EXPECT_TRUE(leftovers().empty()) << ::testing::PrintToString(leftovers());
}

TEST_F(PagewickJob, BlackAndWhitePagesBecomeOneTiffGroup4) {
    writeStack("sheet paper=letter front=text back=text count=2\n");
    writeSettings({1, false, false}, 5, 1, true);
    const CommandRun run = job();
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(destFiles(), std::vector<std::string>{"Sheets.tiff"});
    const std::string tiff = root_ + "/dest/Sheets.tiff";
    const std::string info = shell("tiffinfo '" + tiff + "'").output;
    EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
    EXPECT_EQ(tiffPages(tiff), 4);
    EXPECT_TRUE(leftovers().empty()) << ::testing::PrintToString(leftovers());
}

// A job that would wait for the user at the scan screen goes on to its output.
TEST_F(PagewickJob, AJobWithEditingGoesOnToItsOutput) {
    writeStack("sheet paper=card count=2\n");
    writeSettings({0, false, false, true}, 5, 1, false);
    const CommandRun run = job();
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("state 201\n"), std::string::npos)
        << "every page written at the output" << run.output;
    ASSERT_EQ(destFiles(), std::vector<std::string>{"Sheets.pdf"});
    EXPECT_EQ(pdfPages(root_ + "/dest/Sheets.pdf"), 2);
}

// Not a test: writes the settings of the timing runs (a duplex job at 300 dpi
// into a PDF, with and without the text layer) into $PGW_JOB_TIMING_DIR.
TEST_F(PagewickJob, DISABLED_WriteTimingSettings) {
    const char* dir = std::getenv("PGW_JOB_TIMING_DIR");
    ASSERT_NE(dir, nullptr);
    fs::create_directories(std::string(dir) + "/out");
    writeSettings({0, false, false}, 5, 3, true, std::string(dir) + "/pdf.plist", std::string(dir) + "/out");
    writeSettings({0, true, false}, 5, 3, true, std::string(dir) + "/ocr.plist", std::string(dir) + "/out");
}

// A fault of the scanner mid-job: the job ends with its error; the pages that
// came whole are in the output under its name; nothing is left behind.
struct FaultCase {
    const char* what;
    const char* sheets;
    const char* faults;
    int wholePages; // pages that arrived before the fault
};

class PagewickJobFault : public PagewickJob, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(PagewickJobFault, EndsWithTheWholePagesNamedAndNothingLeft) {
    const FaultCase& c = GetParam();
    writeStack(c.sheets);
    writeSettings({0, false, false}, 5, 1, false);
    const CommandRun run = job(c.faults);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("\nerror: "), std::string::npos) << run.output;
    const auto files = destFiles();
    for (const std::string& name : files)
        EXPECT_EQ(name, "Sheets.pdf") << "only final names";
    if (!files.empty()) {
        const CommandRun check = shell("qpdf --check '" + root_ + "/dest/Sheets.pdf'");
        EXPECT_EQ(check.status, 0) << check.output;
    }
    EXPECT_EQ(files.empty() ? 0 : pdfPages(root_ + "/dest/Sheets.pdf"), c.wholePages) << run.output;
    EXPECT_TRUE(leftovers().empty()) << ::testing::PrintToString(leftovers());
}

const FaultCase kFaults[] = {
    {"jam", "sheet paper=letter\nsheet paper=letter fault=jam\nsheet paper=letter\n", "", 1},
    {"double feed", "sheet paper=letter\nsheet paper=letter fault=doublefeed\nsheet paper=letter\n", "", 1},
    // The cover opens while the second sheet goes through.
    {"cover open", "sheet paper=letter\nsheet paper=letter fault=cover\nsheet paper=letter\n", "", 1},
    // The link goes while the second sheet's image data comes.
    {"unplug", "sheet paper=letter count=3\n", "unplug:0x28%0x00@40", 1},
};

INSTANTIATE_TEST_SUITE_P(Matrix, PagewickJobFault, ::testing::ValuesIn(kFaults), [](const auto& info) {
    std::string name = info.param.what;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
});

} // namespace
