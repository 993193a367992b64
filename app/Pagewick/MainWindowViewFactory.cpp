/*
 * Builds plain list and palette widgets that fill the pane they are given, and feeds page
 * thumbnails into one of them. A panel browser copies its titles from the model when it is made,
 * so a later change to the model does not reach it. The thumbnail browser starts empty: showPage
 * adds rows and icons, and clearPages empties it again. Both find the list by casting the widget
 * handed in, and a widget of another kind is ignored.
 */
#include "MainWindowViewFactory.h"

#include "PanelIBCell.h"

#include "foundation/NotificationCenter.h"

#include <QImage>
#include <QListWidget>
#include <QPalette>

namespace pgw {

namespace {

QListWidget* makeTileList(QWidget* pane, QSize grid) {
    auto* list = new QListWidget(pane);
    list->setViewMode(QListView::IconMode);
    list->setResizeMode(QListView::Adjust);
    list->setMovement(QListView::Static);
    list->setGridSize(grid);
    list->setWordWrap(true);
    list->setFrameShape(QFrame::NoFrame);
    list->setGeometry(pane->rect());
    return list;
}

} // namespace

QWidget* MainWindowViewFactory::makePanelBrowser(PanelList which, QWidget* pane) {
    auto* list = makeTileList(pane, QSize(150, 60));
    std::vector<std::string> titles;
    if (model_) {
        auto collect = [&titles](const auto& panels) {
            for (const auto& panel : panels) {
                // A null panel still takes a row, with an empty title, so that a row number stays
                // equal to the panel's index in the model; the index posted on a click depends on
                // this.
                titles.push_back(panel ? panel->dispTitle() : std::string());
            }
        };
        switch (which) {
        case PanelList::Input:
            collect(model_->inputModel_List.get());
            break;
        case PanelList::Output:
            collect(model_->outputModel_List.get());
            break;
        case PanelList::Job:
            collect(model_->jobModel_List.get());
            break;
        }
    }
    for (const auto& title : titles) {
        list->addItem(QString::fromStdString(title));
    }
    if (which == PanelList::Job) {
        // The list is sender and context at once, so the connection ends with it and the captured
        // pointer cannot outlive it.
        QObject::connect(list, &QListWidget::itemClicked, list, [list](QListWidgetItem* item) {
            auto info = std::make_shared<qx::foundation::Dictionary>();
            (*info)[std::string(kClickCellIndexKey)] = int64_t(list->row(item));
            qx::foundation::NotificationCenter::defaultCenter().post(
                kPanelIBViewClickCellNotification, qx::foundation::Value::pointer(list), info);
        });
    }
    return list;
}

QWidget* MainWindowViewFactory::makePageThumbnailBrowser(QWidget* pane) {
    auto* list = makeTileList(pane, QSize(140, 160));
    list->setIconSize(QSize(120, 120));
    return list;
}

QWidget* MainWindowViewFactory::makePreview(QWidget* pane) {
    auto* view = new QWidget(pane);
    view->setAutoFillBackground(true);
    QPalette p = view->palette();
    p.setColor(QPalette::Window, QColor(215, 215, 215));
    view->setPalette(p);
    view->setGeometry(pane->rect());
    return view;
}

void MainWindowViewFactory::showPage(QWidget* browser, int32_t index,
                                     const std::shared_ptr<ImageInfoModel>& page) {
    auto* list = qobject_cast<QListWidget*>(browser);
    if (!list || !page || index < 0) {
        return;
    }
    const BitmapRef thumb = page->imgInfo_PreThumbImage.get();
    const QImage image = PanelIBCell::imageFromBitmap(thumb);
    // Pages may arrive out of order: with an empty list and index 2, rows "1", "2" and "3" are
    // made and the third gets the icon. An existing row just has its icon replaced.
    while (list->count() <= index) {
        list->addItem(QString::number(list->count() + 1));
    }
    list->item(index)->setIcon(QIcon(QPixmap::fromImage(image)));
}

void MainWindowViewFactory::clearPages(QWidget* browser) {
    if (auto* list = qobject_cast<QListWidget*>(browser)) {
        list->clear();
    }
}

} // namespace pgw
