// Every image of the artwork at its own size, with its name.
#include "Gallery.h"
#include "ui/NamedImageStore.h"

#include <QCollator>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace {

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
            const QSizeF s = image_->size();
            image_->draw(p, QPointF((width() - s.width()) / 2, (height() - s.height()) / 2));
        }
    }

private:
    qx::ui::ImageRef image_;
};

} // namespace

QWidget* makeArtworkPage() {
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    page->setPalette(QPalette(Qt::white));
    auto* grid = new QGridLayout(page);
    grid->setSpacing(6);
    QStringList files = QDir(":/images").entryList({"*.png"}, QDir::Files, QDir::Name);
    // Numbered frames in their order: 2 before 10.
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(files.begin(), files.end(), numeric);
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
        grid->addWidget(cell, index / kColumns, index % kColumns, Qt::AlignTop);
        ++index;
    }
    return page;
}
