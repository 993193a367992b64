// Pages arriving during a scan: thumbnail items sharing the worker's
// thumbnail, the preview, the counter, the marks, the commands, scrolling.
#include "PreviewFeed.h"
#include "BrowserFixture.h"
#include "ui/ViewTag.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

namespace pgw::test {
namespace {

// Builds a small screen with the widgets the feed updates and records what the feed hands to its
// hooks. The feed is given the screen but not the single fields and buttons, so the tags set here
// are what lets it find them.
class PreviewFeedTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        records_ = std::make_shared<PageRecordVector>();
        source_ = std::make_unique<BrowserDataSource>(std::make_shared<AppModel>(), records_,
                                                      BrowserDataSource::Hooks{});
        screen_ = std::make_unique<QWidget>();
        screen_->resize(800, 600);
        number_ = new QLineEdit(screen_.get());
        qx::ui::setTag(number_, kTagPageNumberField);
        count_ = new QLabel(screen_.get());
        qx::ui::setTag(count_, kTagPageCountLabel);
        for (int tag :
             {kTagImageProcOpen, kTagTransformOpen, kTagRotateOpen, kTagExecuteOutput, kTagRevertOrigin}) {
            auto* b = new QPushButton(screen_.get());
            qx::ui::setTag(b, tag);
            commands_.push_back(b);
        }
        pages_ = new ImageIBView(screen_.get());
        // Kept small so that twelve thumbnails do not fit and the scrolling test has something to
        // scroll.
        pages_->setGeometry(0, 100, 300, 300);
        source_->setBrowsers(nullptr, nullptr, nullptr, pages_);
        PreviewFeed::Hooks hooks;
        hooks.setPreviewImage = [this](const BitmapRef& p, QSizeF fit, QSizeF real) {
            shown_ = p;
            fit_ = fit;
            real_ = real;
        };
        hooks.setStateInfoStrForProcWin = [this](const std::string& s, const std::string& i) {
            state_ = s;
            info_ = i;
        };
        hooks.cancelEditingImage = [this] { ++cancelled_; };
        feed_ = std::make_unique<PreviewFeed>(*source_, pages_, screen_.get(), hooks);
        screen_->show();
    }
    void TearDown() override {
        // The feed was built on the source, the page view and the screen, so it goes first.
        // Resetting the screen then deletes the page view, its child, while the source still
        // exists.
        feed_.reset();
        screen_.reset();
        source_.reset();
        BrowserTest::TearDown();
    }

    // Plays the part of a scan delivering a page. The record is added before the feed is told, so
    // the page list already covers the new item. The index passed is the item count before the
    // call, which makes it zero-based: the third page arrives as 2.
    std::shared_ptr<ImageInfoModel> arrive() {
        auto page = std::make_shared<ImageInfoModel>();
        page->imgInfo_PreThumbImage.set(flatThumbnail(212, 300, 24, 0xC0));
        page->imgInfo_Width = 2480;
        page->imgInfo_Height = 3508;
        records_->withPageRecords([&](PageRecordStore::Records& r) { r.push_back(page); });
        feed_->displayOfPreview(int64_t(source_->preImageModel_List().size()), page);
        return page;
    }
    // True only if none of the five command buttons is disabled.
    bool commandsEnabled() const {
        for (auto* b : commands_) {
            if (!b->isEnabled()) {
                return false;
            }
        }
        return true;
    }

    std::shared_ptr<PageRecordVector> records_;
    std::unique_ptr<BrowserDataSource> source_;
    std::unique_ptr<QWidget> screen_;
    std::unique_ptr<PreviewFeed> feed_;
    QLineEdit* number_ = nullptr;
    QLabel* count_ = nullptr;
    std::vector<QPushButton*> commands_;
    ImageIBView* pages_ = nullptr;
    BitmapRef shown_;
    QSizeF fit_, real_;
    // Starts as a non-empty text, so a test can tell that the feed really wrote an empty one.
    std::string state_, info_ = "unset";
    int cancelled_ = 0;
};

TEST_F(PreviewFeedTest, EachPageBecomesTheShownThumbnail) {
    // Clearing empties both number fields, turns the commands off and cancels an edit in progress
    // once.
    feed_->clearPreview();
    EXPECT_EQ(number_->text(), "");
    EXPECT_EQ(count_->text(), "");
    EXPECT_FALSE(commandsEnabled());
    EXPECT_EQ(cancelled_, 1);

    arrive();
    arrive();
    // The feed takes the thumbnail out of the page, so the bitmap is picked up from the preview
    // hook instead.
    const BitmapRef third = [&] {
        auto page = arrive();
        EXPECT_FALSE(page->imgInfo_PreThumbImage.get()); // consumed
        return shown_;
    }();
    // A reference to the live list, so the size check at the end sees any later change.
    const auto& items = source_->preImageModel_List();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2]->dispImage.get(), third); // the worker's thumbnail itself, not a copy
    EXPECT_EQ(fit_, QSizeF(212, 300));
    EXPECT_EQ(real_, QSizeF(2480, 3508));
    EXPECT_EQ(source_->preDisplayIndex(), 2);
    EXPECT_EQ(pages_->selectionIndexes(), (IndexSet{2}));
    EXPECT_FALSE(items[0]->isSelected);
    EXPECT_FALSE(items[1]->isSelected);
    EXPECT_TRUE(items[2]->isSelected);
    // The field counts from one, so display index 2 is shown as 3.
    EXPECT_EQ(number_->text(), "3");
    EXPECT_EQ(count_->text(), "/3");
    EXPECT_EQ(state_, "Scanning: 3 pages received");
    EXPECT_EQ(info_, "");
    EXPECT_TRUE(commandsEnabled());

    // A page without a thumbnail changes nothing.
    feed_->displayOfPreview(3, std::make_shared<ImageInfoModel>());
    EXPECT_EQ(items.size(), 3u);
}

TEST_F(PreviewFeedTest, TheNewestPageStaysInSight) {
    // Twelve pages are more than the view can show at once; the check on the scroll bar proves it
    // before the position is judged.
    for (int i = 0; i < 12; ++i) {
        arrive();
    }
    ASSERT_GT(pages_->verticalScrollBar()->maximum(), 0);
    const QRectF last = pages_->itemFrameAtIndex(11);
    // The whole frame has to be visible, not just a part of it.
    EXPECT_TRUE(pages_->visibleRect().contains(last));
}

TEST_F(PreviewFeedTest, ItemsPastThePageListGo) {
    for (int i = 0; i < 4; ++i) {
        arrive();
    }
    // Cuts the page list from four to two without telling the feed, so the thumbnail items are two
    // ahead until the next call drops the surplus.
    records_->withPageRecords([](PageRecordStore::Records& r) { r.resize(2); });
    feed_->renewTempArrayOfPre();
    EXPECT_EQ(source_->preImageModel_List().size(), 2u);
    EXPECT_EQ(pages_->numberOfItems(), 2);
    // Two pages are still there, so the commands stay available.
    EXPECT_TRUE(commandsEnabled());
}

} // namespace
} // namespace pgw::test
