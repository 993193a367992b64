// PrintOut's window controller printing into a PDF file through the print
// system's own PDF output, read back with poppler's tools, and on this
// machine's print system as it is (no printer set up in the tests' machines).
#include "KdPrintOutPluginWindowController.h"

#include "ModalTestSupport.h"
#include "app/foundation/ProgramRunner.h"
#include "app/foundation/tests/TestEnvironment.h"
#include "plugins/principal/PluginError.h"
#include "ui/tests/QtTestApp.h"

#include <QImage>
#include <QPrinterInfo>

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace pgw::plugin {
namespace {

using Controller = KdPrintOutPluginWindowController;

// Gives each test its own PDF path, setting and parent window. Controllers are made anew for each
// call over the shared setting_, so what one call stores is seen by the next.
class PrintOutTest : public pgw::test::FoundationTest {
protected:
    void SetUp() override {
        // The Qt application has to exist before the parent widget is created.
        qx::ui::test::application();
        pgw::test::FoundationTest::SetUp();
        pdf_ = root_ + "/printed.pdf";
        bundle_ = std::make_shared<PluginResources>(PRINTOUT_BUNDLE);
        class_ = std::make_unique<KdPrintOutControllerClass>(bundle_);
        setting_ = std::make_shared<Dict>();
        parent_ = std::make_unique<QWidget>();
        parent_->show();
    }
    void TearDown() override {
        // The PDF path is process-wide and would otherwise carry over into the next test, where
        // the missing printer would go unnoticed.
        Controller::setPdfOutputForTesting(std::nullopt);
        pgw::test::FoundationTest::TearDown();
    }
    // Stores only a name and a paper. The remaining entries are left out on purpose of the
    // defaults in setUpPrinter: portrait, one copy, no duplex, colour.
    void printInto(const std::string& paper, int64_t layout) {
        Controller::setPdfOutputForTesting(pdf_);
        (*setting_)[kPrintInfoDictKey] =
            Value(Dict{{kPrinterNameKey, Value("")}, {kPaperSizeKey, Value(paper)}});
        (*setting_)[kPrintLayoutTypeKey] = Value(layout);
    }
    // A page image of `w` x `h` pixels at 72 dpi, so that it is as many points.
    std::string page(const std::string& name, int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::darkGray);
        image.setDotsPerMeterX(2835); // 72 dpi
        image.setDotsPerMeterY(2835);
        const std::string path = root_ + "/" + name;
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }
    // Deletion is on unless a test turns it off, so a test that expects files to stay after a
    // failure really exercises that rule.
    KdPGWPluginResult execute(const std::vector<std::string>& files, bool fileDelete = true) {
        return class_->makeController(setting_)->executeOperation(files, fileDelete, parent_.get());
    }
    static std::string run(const std::string& program, const std::vector<std::string>& args) {
        std::string out;
        EXPECT_EQ(ProgramRunner::run(program, args, &out), 0) << program;
        return out;
    }
    // The resolution each placed image has on its page, as pdfimages lists it.
    std::vector<int> imagePpi() const {
        // Reads the tool's table by column: the third is the type and the thirteenth the
        // horizontal resolution. Rows of other types, such as masks, are left out.
        std::vector<int> ppi;
        std::istringstream lines(run("/usr/bin/pdfimages", {"-list", pdf_}));
        std::string line;
        // The first two lines are the column titles and the rule beneath them.
        std::getline(lines, line);
        std::getline(lines, line);
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
            if (f.size() > 12 && f[2] == "image") {
                ppi.push_back(std::stoi(f[12]));
            }
        }
        return ppi;
    }
    QString text(const char* key) const { return QString::fromStdString(bundle_->localizedString(key)); }

    std::string pdf_;
    std::shared_ptr<PluginResources> bundle_;
    std::unique_ptr<KdPrintOutControllerClass> class_;
    SettingRef setting_;
    std::unique_ptr<QWidget> parent_;
};

TEST_F(PrintOutTest, EachImageBecomesOnePageOnThePaperChosen) {
    printInto("A4", kLayoutRealSize);
    const std::vector<std::string> files = {page("1.png", 200, 300), page("2.png", 300, 200),
                                            page("3.png", 100, 100)};
    EXPECT_EQ(execute(files), kResultSuccess);
    const std::string info = run("/usr/bin/pdfinfo", {pdf_});
    EXPECT_THAT(info, HasSubstr("Pages:           3"));
    EXPECT_THAT(info, HasSubstr("595 x 842 pts (A4)"));
    // Real size: 72 pixels an inch on paper, as the images are.
    for (int ppi : imagePpi()) {
        // The tolerance covers the rounding to whole points. 100 pixels at 2835 dots per metre are
        // 99.99 points, cut to 99, which comes out as 72.7 pixels an inch.
        EXPECT_NEAR(ppi, 72, 1);
    }
    for (const std::string& f : files) {
        EXPECT_FALSE(fs::exists(f)) << "printed pages are removed";
    }

    // Writes to the same PDF path again, so the checks from here on see only this second job.
    printInto("Letter", kLayoutPaperFit);
    EXPECT_EQ(execute({page("4.png", 200, 300)}, false), kResultSuccess);
    EXPECT_THAT(run("/usr/bin/pdfinfo", {pdf_}), HasSubstr("612 x 792 pts (letter)"));
    // Fitted: enlarged to the printable width, so fewer pixels an inch.
    ASSERT_EQ(imagePpi().size(), 1u);
    // Below 40 means the 200 pixels spread over more than 360 points. On a sheet 792 points high a
    // 200 x 300 image can be at most 528 points wide, which is about 27 pixels an inch.
    EXPECT_LT(imagePpi()[0], 40);
    EXPECT_TRUE(fs::exists(root_ + "/4.png")) << "kept without the delete flag";
}

TEST_F(PrintOutTest, DrawingBoundsFitOrCentreTheImage) {
    const QRectF paper(0, 0, 600, 800);
    const QRectF printable(20, 30, 560, 740);
    // Centred on the sheet: (600 - 200) / 2 = 200 and (800 - 100) / 2 = 350. The printable area
    // plays no part.
    EXPECT_EQ(Controller::drawingBounds({200, 100}, paper, printable, false), QRectF(200, 350, 200, 100));
    // Limited by the width: 560 / 200 = 2.8 is less than 740 / 100 = 7.4, so the height is 280.
    EXPECT_EQ(Controller::drawingBounds({200, 100}, paper, printable, true), QRectF(20, 30, 560, 280));
    // Limited by the height: 740 / 400 = 1.85, so the width is 185.
    EXPECT_EQ(Controller::drawingBounds({100, 400}, paper, printable, true), QRectF(20, 30, 185, 740));
    // Odd sizes give an origin of 249.5 and 350.5, and both are rounded up.
    EXPECT_EQ(Controller::drawingBounds({101, 99}, paper, printable, false), QRectF(250, 351, 101, 99));
    EXPECT_TRUE(Controller::drawingBounds({}, paper, printable, true).isEmpty());
}

TEST_F(PrintOutTest, APageThatDoesNotDecodeIsReportedAndTheOthersStillPrint) {
    printInto("A4", kLayoutPaperFit);
    const std::string broken = root_ + "/broken.png";
    // Starts with the PNG signature but has no image header after it, so no picture comes out of
    // the reader.
    std::ofstream(broken) << "\x89PNG\r\n\x1a\n not really";
    const std::vector<std::string> files = {page("1.png", 50, 50), broken, page("3.png", 50, 50)};
    // One answer is enough: the broken page gets its own panel, and the error thrown after it must
    // not open a second one.
    test::ModalResponder responder({[&](QWidget* w) { EXPECT_TRUE(test::clickButton(w, text("OK"))); }});
    EXPECT_EQ(execute(files), kResultOperationFailed);
    ASSERT_EQ(responder.answered(), 1u);
    EXPECT_THAT(responder.texts()[0], Contains(text("Err_PrintImageUnreadable")));
    EXPECT_THAT(run("/usr/bin/pdfinfo", {pdf_}), HasSubstr("Pages:           2"));
    // The two pages that did print are kept as well, since deletion needs the whole list to
    // succeed.
    for (const std::string& f : files) {
        EXPECT_TRUE(fs::exists(f)) << "kept after a failure";
    }
}

TEST_F(PrintOutTest, WithoutAPrinterTheDialogAndThePrintFailAndTheFilesStay) {
    // The checks below rely on there being no default printer, so they mean nothing on a machine
    // that has one.
    if (!QPrinterInfo::availablePrinters().isEmpty()) {
        GTEST_SKIP() << "this machine has a printer";
    }
    class_->setupData(*setting_);
    EXPECT_EQ(setting_->count(kPrintInfoDictKey), 0u) << "no print settings without a printer";
    EXPECT_EQ(setting_->at(kPrintLayoutTypeKey), Value(int64_t(kLayoutPaperFit)));
    EXPECT_EQ(class_->makeController(setting_)->summaryString(), "");

    test::ModalResponder dialog({[&](QWidget* w) { EXPECT_TRUE(test::clickButton(w, text("OK"))); }});
    // The panel has to be answered first; only then does runModal throw the error on.
    EXPECT_THROW(class_->makeController(setting_)->runModal(parent_.get(), true), PluginError);
    EXPECT_THAT(dialog.texts().at(0), Contains(text("Err_NotFoundPrinter")));

    // A printer stored earlier that is gone now.
    (*setting_)[kPrintInfoDictKey] =
        Value(Dict{{kPrinterNameKey, Value("Office")}, {kPaperSizeKey, Value("A4")}});
    // The summary repeats the stored name even though no such printer is there.
    EXPECT_EQ(class_->makeController(setting_)->summaryString(), "Office");
    const std::vector<std::string> files = {page("1.png", 10, 10)};
    const auto ok = [&](QWidget* w) { EXPECT_TRUE(test::clickButton(w, text("OK"))); };
    // Two answers for two calls: the printer that is gone, then the empty file list.
    test::ModalResponder print({ok, ok});
    EXPECT_EQ(execute(files), kResultOperationFailed);
    EXPECT_THAT(print.texts().at(0), Contains(text("Err_PrintFailed")));
    EXPECT_TRUE(fs::exists(files[0]));
    // The empty list is turned down before the printer is looked at, so this is a different error
    // from the one above.
    EXPECT_EQ(execute({}), kResultOperationFailed);
    EXPECT_EQ(print.answered(), 2u);
}

TEST_F(PrintOutTest, ThePrintSettingsAreAPlainDictionary) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setCopyCount(3);
    const Dict d = Controller::dictionaryOfPrinter(printer);
    EXPECT_EQ(d.at(kPaperSizeKey), Value("Letter"));
    EXPECT_EQ(d.at(kOrientationKey), Value(int64_t(1)));
    EXPECT_EQ(d.at(kCopiesKey), Value(int64_t(3)));
    // No entry may hold binary data; each stays a readable string or number.
    for (const auto& [key, value] : d) {
        EXPECT_FALSE(value.data()) << key << " is no opaque archive";
    }
    // With the PDF path set, setUpPrinter does not look up the printer name in `d`, so the round
    // trip works on a machine without printers.
    Controller::setPdfOutputForTesting(pdf_);
    // A fresh printer, so Letter, landscape and 3 copies can only have come from the dictionary.
    QPrinter again(QPrinter::HighResolution);
    ASSERT_TRUE(Controller::setUpPrinter(d, again));
    EXPECT_EQ(again.pageLayout().pageSize().id(), QPageSize::Letter);
    EXPECT_EQ(again.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(again.copyCount(), 3);
}

} // namespace
} // namespace pgw::plugin
