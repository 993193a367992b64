/*
 * Exercises the panel records: how they are saved to and loaded from dictionaries, what a copy
 * leaves behind, and how titles and icons are resolved. A model given a dictionary reads and
 * writes there, while a null dictionary sends it to the standard user defaults, which the fixture
 * keeps private to each test. Titles live in the whole model that a panel owns, so several tests
 * set them there and read them back through dispTitle().
 */
#include "TestEnvironment.h"

#include "app/foundation/ImageRef.h"
#include "app/foundation/InputModel.h"
#include "app/foundation/JobModel.h"
#include "app/foundation/OutputModel.h"
#include "app/foundation/WholeModel.h"

#include <algorithm>
#include <filesystem>

using namespace pgw;
using namespace pgw::test;

namespace {

class PanelModelTest : public FoundationTest {};

// Only the names in `names` are images of the application.
class SomeImages final : public ImageCatalog {
public:
    explicit SomeImages(std::vector<std::string> names) : names_(std::move(names)) {}
    bool hasImage(std::string_view name) const override {
        return std::find(names_.begin(), names_.end(), name) != names_.end();
    }

private:
    std::vector<std::string> names_;
};

} // namespace

TEST_F(PanelModelTest, WholeModelWritesItsFiveKeysAndReadsThemBack) {
    WholeModel w;
    // An absent title or path is saved as an empty string, so after loading it is "" and no longer
    // nullopt.
    w.title.set(std::nullopt);
    w.iconPath.set(std::nullopt);
    w.useAlternateIcon = true;
    w.panelUseCount = 7;
    Dict d = saved(w, &WholeModel::saveWholeModel);
    EXPECT_EQ(d, dictOf({{"Whole_IconPathKey", Value("")},
                         {"Whole_AlternateIconPathKey", Value("")},
                         {"Whole_UseAlternateIconKey", Value(true)},
                         {"Whole_TitleKey", Value("")},
                         {"Whole_PanelUseCountKey", Value(7)}}));
    auto back = WholeModel::initWithWholeModelDict(&d);
    EXPECT_EQ(back->title.get(), std::optional<std::string>(""));
    EXPECT_EQ(back->panelUseCount, 7);
    EXPECT_TRUE(back->useAlternateIcon);
    // The use count belongs to the one panel: it survives saving as 7, but a copy begins again at
    // 0.
    EXPECT_EQ(back->copy()->panelUseCount, 0);
}

TEST_F(PanelModelTest, WithoutADictionaryModelsUseTheUserDefaults) {
    auto job = std::make_shared<JobModel>();
    job->job_WholeModel.get()->title.set("Stored");
    // Null means the standard user defaults, both here and in the load below, so the title makes
    // the round trip without a dictionary.
    job->saveJobModel(nullptr);
    EXPECT_EQ(defaults()->object("Whole_TitleKey"), Value("Stored"));
    EXPECT_TRUE(defaults()->object("Job_JobInputModel_DictListKey"));
    EXPECT_EQ(JobModel::initWithJobModelDict(nullptr)->dispTitle(), "Stored");
}

TEST_F(PanelModelTest, ADictionaryWithoutTheKeysGivesThePlainDefaults) {
    // The dictionary is not null, so the user defaults are not consulted, and a key it lacks takes
    // the value of a newly made model. Both models are compared through what they save.
    Dict foreign = dictOf({{"Something_Else", Value(3)}});
    Dict fromEmpty, fromPlain;
    InputModel::initWithInputModelDict(&foreign)->saveInputModel(&fromEmpty);
    InputModel().saveInputModel(&fromPlain);
    EXPECT_EQ(fromEmpty, fromPlain);
}

TEST_F(PanelModelTest, ListConversions) {
    const Value notLists[] = {Value(), Value(Dict{}), Value("text")};
    for (const Value& v : notLists) {
        EXPECT_TRUE(OutputModel::modelListFromDictList(&v).empty());
    }
    EXPECT_TRUE(OutputModel::modelListFromDictList(nullptr).empty());

    Dict titled = dictOf({{"Whole_TitleKey", Value("second")}, {"Output_FileFormatTypeKey", Value(3)}});
    // An element that is no dictionary is not dropped. It becomes a model with plain defaults, so
    // positions are kept: two elements in, two models out, and the titled one stays at index 1.
    Value list(Array{Value("not a dictionary"), Value(titled)});
    auto outputs = OutputModel::modelListFromDictList(&list);
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0]->dispTitle(), "");
    EXPECT_EQ(outputs[0]->fileFormatType, 0);
    EXPECT_EQ(outputs[1]->dispTitle(), "second");
    EXPECT_EQ(outputs[1]->fileFormatType, 3);

    Array back = OutputModel::dictListFromModelList(outputs);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].dict()->at("Whole_TitleKey"), Value("second"));
    EXPECT_TRUE(OutputModel::dictListFromModelList({}).empty());
}

TEST_F(PanelModelTest, ACopyStartsUnselectedAtTileSizeOneWithoutUseCount) {
    auto input = std::make_shared<InputModel>();
    // These fields differ from what the copy must have, so a field copied by mistake shows up:
    // size type 2 has to become 1, and use count 7 has to become 0.
    input->isSelected = true;
    input->panelSizeType = 2;
    input->input_WholeModel.get()->panelUseCount = 7;
    input->dispImage.set(std::make_shared<Bitmap>());
    std::shared_ptr<PanelModel> copy = input->copyPanel();
    EXPECT_FALSE(copy->isSelected);
    EXPECT_EQ(copy->panelSizeType, 1);
    EXPECT_EQ(copy->wholeModel()->panelUseCount, 0);
    EXPECT_FALSE(copy->dispImage.get());
    // The copy owns a whole model of its own, so a new title on one panel does not reach the
    // other.
    EXPECT_NE(copy->wholeModel(), input->wholeModel());
}

TEST_F(PanelModelTest, PageItemsTitleThemselvesAndIdentifiersNeverRepeat) {
    PanelModel page;
    page.setDispTitle("Page 1");
    EXPECT_EQ(page.dispImageTitle.get(), std::optional<std::string>("Page 1"));
    EXPECT_EQ(page.imageTitle(), "Page 1");
    // Each call makes a new identifier, even for the same page, so a caller that needs it twice
    // has to keep the first result.
    std::string a = page.imageUID(), b = page.imageUID();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.size(), 36u);
}

TEST_F(PanelModelTest, LocalizedTitlesReplaceKeysAndKeepOtherTitles) {
    std::vector<std::shared_ptr<InputModel>> panels = {std::make_shared<InputModel>(),
                                                       std::make_shared<InputModel>()};
    // A title can be a key of the string table. This one has an English text and is replaced; the
    // other has no entry and stays as the user typed it.
    panels[0]->setDispTitle("PresetInput_Color");
    panels[1]->setDispTitle("My own title");
    PanelModel::loadLocalizedTitle(panels);
    EXPECT_EQ(panels[0]->dispTitle(), "Color");
    EXPECT_EQ(panels[1]->dispTitle(), "My own title");
}

TEST_F(PanelModelTest, IconImageWithPath) {
    // With a single known name, the other strings below can only be resolved as file paths.
    ImageCatalog::setMain(std::make_shared<SomeImages>(std::vector<std::string>{"icn_C300.icns"}));
    std::string png = root_ + "/icon.png";
    std::string text = root_ + "/notes.txt";
    // The PNG signature followed by filler: the file counts as an image although no picture could
    // be decoded from it.
    writeFile(png, "\x89PNG\r\n\x1a\n....");
    writeFile(text, "hello");
    EXPECT_EQ(WholeModel::iconImageWithPath(std::string("icn_C300.icns")), ImageRef::named("icn_C300.icns"));
    EXPECT_EQ(WholeModel::iconImageWithPath(png), ImageRef::file(png));
    // An existing path that is no image, a folder included, gives the icon of that file; a path to
    // nothing gives no image at all.
    EXPECT_EQ(WholeModel::iconImageWithPath(text), ImageRef::fileIcon(text));
    EXPECT_EQ(WholeModel::iconImageWithPath(root_), ImageRef::fileIcon(root_));
    EXPECT_EQ(WholeModel::iconImageWithPath(root_ + "/missing.png"), std::nullopt);
    EXPECT_EQ(WholeModel::iconImageWithPath(std::nullopt), std::nullopt);
}
