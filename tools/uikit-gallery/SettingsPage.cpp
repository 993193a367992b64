// The settings views: every setting pop-up filled from its table, and the
// file-name and file-option sheets, each opened for real over the gallery
// by its button (the screenshots press them).
#include "Gallery.h"
#include "KdButton.h"
#include "KdWindow.h"
#include "app/foundation/Localization.h"
#include "app/foundation/OutputModel.h"
#include "app/views/settings/FileNameSettingSheet.h"
#include "app/views/settings/FileOptionSettingCntlr.h"
#include "app/views/settings/SettingPopUpButtons.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>

namespace {

// The application's English texts, from the source tree: the gallery is
// not installed beside them.
void loadTexts() {
    // The language is fixed to English whatever the user's own languages are, so the page reads
    // the same on each machine.
    pgw::Localization::setMain(
        std::make_shared<pgw::Localization>(PGW_GALLERY_STRINGS, std::vector<std::string>{"en"}));
}

// One model serves all the sheets: only the format differs between the buttons, and the other
// fields are filled so that the sheets have values to show. It is called at each click, so a sheet
// is handed the same starting values every time.
std::shared_ptr<pgw::OutputModel> sampleOutput(int32_t format) {
    auto out = std::make_shared<pgw::OutputModel>();
    out->freeFileName.set("Invoice");
    out->fileFormatType = format;
    out->dateTimeType = 0;
    out->isAddNumber = true;
    out->digitType = 2;
    out->startNum = 7;
    out->isPDFA = true;
    out->fileOp_OCRLangType = 2;
    out->multiPageNum_TIFF = 10;
    out->fileOp_MultiType_TIFF = 1;
    return out;
}

// The text goes in before sizeHint is asked, since the hint depends on it. The button is at least
// 190 by 32 and grows for a longer title.
KdButton* opener(const QString& name, const QString& title, QWidget* parent) {
    auto* button = new KdButton(parent, std::make_unique<KdColoredPushButtonCell>(0));
    button->setText(title);
    button->setObjectName(name);
    button->setFixedSize(button->sizeHint().expandedTo(QSize(190, 32)));
    return button;
}

} // namespace

QWidget* makeSettingsPage() {
    // The texts are loaded before the pop-ups and sheets are built, so that any title looked up
    // during their construction is found.
    loadTexts();
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(galleryCaption("Setting pop-ups, each from its table", page, true));
    auto* grid = new QGridLayout;
    const std::vector<std::pair<QString, pgw::KdSettingPopUpButton*>> popUps{
        {"Colour mode", new pgw::ColorModePopUpButton(true, page)},
        {"Paper size", new pgw::PaperSizePopUpButton(page)},
        {"Resolution", new pgw::ResolutionPopUpButton(page)},
        {"Scan side", new pgw::ScanSidePopUpButton(page)},
        {"Deskew", new pgw::SkewPopUpButton(page)},
        {"File format", new pgw::FileFormatPopUpButton(page)},
        {"Save to", new pgw::FileSavePopUpButton(page)},
        {"Date form", new pgw::FileNameDateTimePopUpButton(page)},
        {"Digits", new pgw::FileNameNumberPopUpButton(page)},
        {"Compression", new pgw::PDFCompPopUpButton(page)},
        {"Text language", new pgw::PDFOCRLangPopUpButton(page)},
        {"Output type", new pgw::OutputTypePopUpButton(page)},
        {"Scanner button", new pgw::ScanBtnStatusPopUpButton(true, page)},
    };
    int row = 0;
    for (const auto& [title, popUp] : popUps) {
        // Two pop-ups share a grid row, each taking a caption column and a control column. Entry
        // 5, "File format", lands in row 5 / 2 = 2 with its caption in column 2 and its control in
        // column 3. The thirteenth entry stands alone in row 6.
        grid->addWidget(galleryCaption(title, page), row / 2, (row % 2) * 2);
        grid->addWidget(popUp, row / 2, (row % 2) * 2 + 1);
        ++row;
    }
    layout->addLayout(grid);

    layout->addWidget(galleryCaption("Sheets, opened over the gallery", page, true));
    auto* sheets = new QGridLayout;
    // Both sheet objects are made once with the page and used again at each click; the click
    // handlers hold plain pointers to them, so they must last as long as the buttons do.
    auto* names = new pgw::FileNameSettingSheet(page);
    auto* options = new pgw::FileOptionSettingCntlr(page);
    // The panels get names of their own so that they can be found by object name, apart from the
    // "open-" buttons that bring them up.
    names->fileNameSettingPanel()->setObjectName("sheet-filename");
    options->pdfTiffSettingPanel()->setObjectName("sheet-options");
    options->compSettingPanel()->setObjectName("sheet-compression");
    // fileName picks which of the two sheets opens; format is passed on as the sample model's
    // fileFormatType and is what tells the three option buttons apart.
    struct Opener {
        const char* name;
        const char* title;
        int32_t format;
        bool fileName;
    };
    const Opener openers[] = {{"open-filename", "File name sheet", 0, true},
                              {"open-pdf", "PDF options", 0, false},
                              {"open-tiff", "TIFF options", 1, false},
                              {"open-jpeg", "JPEG compression", 2, false}};
    int column = 0;
    for (const Opener& o : openers) {
        KdButton* b = opener(o.name, o.title, page);
        // The entry o is copied into the handler, because the openers array is gone by the time a
        // button is pressed. With page as the context object, the connection ends when the page is
        // destroyed.
        QObject::connect(b, &KdButton::clicked, page, [b, names, options, o] {
            // The window is asked for at the click, since the page has no parent yet while it is
            // being built. The cast gives null when the page stands in a window that is not a
            // KdWindow.
            auto* parent = qobject_cast<KdWindow*>(b->window());
            if (o.fileName)
                names->runModalFileNameSetting(parent, sampleOutput(o.format));
            else
                options->runModalFileOptionSetting(parent, sampleOutput(o.format));
        });
        sheets->addWidget(b, 0, column++);
    }
    layout->addLayout(sheets);
    layout->addStretch(1);
    return page;
}
