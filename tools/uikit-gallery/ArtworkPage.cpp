// Every image of the artwork at its own size, with its name.
#include "Gallery.h"
#include "ui/NamedImageStore.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace {

// Shows the PNG resources under :/images as a nine-column grid of fixed-size tiles with captions.
// makeArtworkPage orders the file names by numberedKey, passes over the @2x variants and asks the
// shared image store for each remaining name without its extension. The tile keeps its own
// reference to the image and draws it unscaled and centred at paint time; a null reference leaves
// just the grey square.
class ImageTile : public QWidget {
public:
    ImageTile(qx::ui::ImageRef image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {
        setFixedSize(72, 72);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xf3, 0xf3, 0xf3));
        if (image_) {
            // An image wider than the tile gets a negative offset, (72 - 100) / 2 = -14, so both
            // sides are cut equally.
            const QSizeF s = image_->size();
            image_->draw(p, QPointF((width() - s.width()) / 2, (height() - s.height()) / 2));
        }
    }

private:
    qx::ui::ImageRef image_;
};

// A file name as its stem and the number that ends it ("anim_spinnder10").
std::pair<QString, int> numberedKey(const QString& file) {
    // The lazy first group leaves the whole run of digits to the second: "anim_spinnder10.png"
    // gives {"anim_spinnder", 10}, where a greedy group would give {"anim_spinnder1", 0}.
    static const QRegularExpression numbered("^(.*?)(\\d+)(@2x)?\\.png$");
    const QRegularExpressionMatch m = numbered.match(file);
    // The -1 puts an unnumbered name before frame 0 of the same stem.
    return m.hasMatch() ? std::pair{m.captured(1), m.captured(2).toInt()} : std::pair{file.chopped(4), -1};
}

} // namespace

QWidget* makeArtworkPage() {
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    page->setPalette(QPalette(Qt::white));
    auto* grid = new QGridLayout(page);
    grid->setSpacing(6);
    QStringList files = QDir(":/images").entryList({"*.png"}, QDir::Files, QDir::Name);
    // Numbered frames in their order: 2 before 10 (whatever the locale).
    std::stable_sort(files.begin(), files.end(),
                     [](const QString& a, const QString& b) { return numberedKey(a) < numberedKey(b); });
    int index = 0;
    constexpr int kColumns = 9;
    for (const QString& file : files) {
        if (file.endsWith("@2x.png")) {
            continue;
        }
        const QString name = file.chopped(4);
        auto* cell = new QWidget(page);
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(
            new ImageTile(qx::ui::NamedImageStore::shared().imageNamed(name.toStdString()), cell), 0,
            Qt::AlignHCenter);
        // Long names break after their underscores rather than being cut.
        QString shown = name;
        shown.replace('_', QStringLiteral("_\u200b"));
        auto* caption = static_cast<QLabel*>(galleryCaption(shown, cell));
        caption->setFixedWidth(126);
        caption->setAlignment(Qt::AlignHCenter);
        caption->setWordWrap(true);
        column->addWidget(caption);
        // Skipped files do not advance index, so the grid has no holes.
        grid->addWidget(cell, index / kColumns, index % kColumns, Qt::AlignTop);
        ++index;
    }
    return page;
}
