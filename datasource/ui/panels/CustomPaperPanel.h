// The dialog in which the user edits the custom papers of the paper-size
// pop-up: a working copy of the list, with names checked against the
// standard papers and against each other, sizes typed in the window's unit
// and kept within what the scanner takes; only OK writes the list to the
// data source's preferences file.
#pragma once

#include "foundation/Value.h"

#include <QDialog>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class ComKelvarDevicesQxT72QXUIController;
class QWidget;

namespace qxds::ui {

enum CustomPaperTag : int {
    kTagPaperOk = 1,
    kTagPaperCancel = 2,
    kTagPaperName = 900,
    kTagPaperWidth = 901,
    kTagPaperHeight = 902,
    kTagPaperUnit = 903,
    kTagPaperAdd = 904,
    kTagPaperDelete = 905,
    kTagPaperList = 906,
};

// At most this many custom papers, and this many characters of a name.
inline constexpr int kMaxCustomPapers = 50;
inline constexpr int kMaxPaperNameLength = 32;
// The smallest paper, about 50 by 54 mm, in 1/1200 inch.
inline constexpr int kMinPaperWidth = 2362;
inline constexpr int kMinPaperHeight = 2546;

// A question of the dialog: critical style, a message and informative text,
// OK and, when `withCancel`, Cancel (Return presses Cancel).  1 for OK.
struct SPaperAlert {
    QString message;
    QString informative;
    bool withCancel = false;
};

class CustomPaperPanel {
public:
    explicit CustomPaperPanel(ComKelvarDevicesQxT72QXUIController& controller) : c(controller) {}
    ~CustomPaperPanel();
    CustomPaperPanel(const CustomPaperPanel&) = delete;
    CustomPaperPanel& operator=(const CustomPaperPanel&) = delete;

    // Runs the dialog modally; 1 for OK, when `name` gets the paper to
    // select (or nothing).
    int runModalPaperEditPanel(std::optional<std::string>* name);

    // The steps of a run, for the modal loop and for tests: open fills the
    // dialog from the preferences file, finish ends it with a code (1
    // stores the list) and says the paper to select.
    void open();
    std::optional<std::string> finish(int code);
    QDialog* dialog() const { return mPanel; }
    bool isOpen() const { return mTemporaryData != nullptr; }
    const qx::foundation::ArrayRef& papers() const { return mTemporaryData; }

    void exitPaperEditPanel(QWidget* sender);
    void changeCustomPaper(QWidget* sender);
    void setCustomPaperSize(double width, double height);
    void drawCustomPaperSize();
    void setPaperSizeEditTextBehavior();
    void syncCustomPaperUI();
    QString untitledPaperName() const;
    int containsOriginalPaperNames(const QString& name) const;
    int containsCustomPaperNames(const QString& name) const;
    void customPaperTableViewSelectionDidChange();

    // Tests answer the dialog's questions.
    void setAlert(std::function<int(const SPaperAlert&)> alert) { mAlert = std::move(alert); }

private:
    void build();
    void reloadList();
    int unit() const;
    double resolution() const;
    int runAlert(const SPaperAlert& alert);
    void afterListChange();

    ComKelvarDevicesQxT72QXUIController& c;
    QPointer<QDialog> mPanel;
    qx::foundation::ArrayRef mTemporaryData;
    std::function<int(const SPaperAlert&)> mAlert;
};

} // namespace qxds::ui
