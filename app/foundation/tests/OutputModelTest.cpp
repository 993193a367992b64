/*
 * Checks the defaults, stored form, display values and copying of OutputModel. Defaults depend on
 * the current language, so those tests set up a string table before building a model. Other tests
 * pass a model through a Dict and back to see how missing, empty and unacceptable values load. The
 * copy tests separate stored settings from working state, such as the written file paths, which
 * stays behind.
 */
#include "TestEnvironment.h"

#include "app/foundation/KD_Func.h"
#include "app/foundation/OutputModel.h"

using namespace pgw;
using namespace pgw::test;

namespace {

class OutputModelTest : public FoundationTest {
protected:
    static Dict saved(const OutputModel& m) { return test::saved(m, &OutputModel::saveOutputModel); }
};

} // namespace

TEST_F(OutputModelTest, LanguageDecidesTheDateFormAndRecognitionLanguage) {
    struct Case {
        const char* language;
        int32_t dateTimeType, ocrLanguage;
    };
    const Case cases[] = {{"fr", 2, 4},      {"ko", 0, 2},  {"ja", 3, 0}, {"en", 1, 2},
                          {"zh-Hant", 0, 9}, {"tr", 2, 12}, {"sv", 2, 2}};
    for (const Case& c : cases) {
        // A language without a table would be passed over, so each case writes one first. The
        // model is built after the switch because it takes its defaults from the language at
        // construction.
        writeStringTable(c.language, "\"OK\" = \"OK\";");
        useLanguages({c.language});
        OutputModel m;
        EXPECT_EQ(m.dateTimeType, c.dateTimeType) << c.language;
        EXPECT_EQ(m.fileOp_OCRLangType, c.ocrLanguage) << c.language;
    }
}

TEST_F(OutputModelTest, TheFolderPathIsExpandedWhenReadAndEmptyMeansNone) {
    OutputModel m;
    EXPECT_EQ(m.fileSavePath(), KD_Func::defaultDesktopPath());
    m.setFileSavePath("~/Scans");
    EXPECT_EQ(m.fileSavePath(), home_ + "/Scans");
    // The saved value is the expanded path, not the tilde form that was set.
    EXPECT_EQ(saved(m).at("Output_FileSavePathKey"), Value(home_ + "/Scans"));

    m.setFileSavePath("");
    EXPECT_EQ(m.fileSavePath(), std::nullopt);
    Dict d = saved(m);
    EXPECT_FALSE(d.count("Output_FileSavePathKey"));
    // A missing folder does not survive saving: its key is left out, and loading without the key
    // gives the desktop again. copy() does keep it missing.
    EXPECT_EQ(OutputModel::initWithOutputModelDict(&d)->fileSavePath(), KD_Func::defaultDesktopPath());
    EXPECT_EQ(m.copy()->fileSavePath(), std::nullopt);
}

TEST_F(OutputModelTest, NoneStringsAreLeftOutAndLoadAsEmpty) {
    OutputModel m;
    m.pluginID.set(std::nullopt);
    Dict d = saved(m);
    EXPECT_FALSE(d.count("Output_PluginIDKey"));
    // The untouched GUID is an empty string and is stored, unlike the plugin ID without a value.
    // After loading, both read as empty, so the difference is lost.
    EXPECT_EQ(d.at("Output_PluginGUIDKey"), Value(""));
    EXPECT_EQ(OutputModel::initWithOutputModelDict(&d)->pluginID.get(), std::optional<std::string>(""));
}

TEST_F(OutputModelTest, StoredNamesMustPassTheFileNameRule) {
    // A dot inside a name is accepted, but a leading dot, a slash, a colon, a control character or
    // a yen sign causes refusal. The refused name loads as an empty string and is not repaired.
    const std::pair<const char*, bool> names[] = {
        {"Scan of today", true}, {"report.v2", true}, {"../escape", false}, {"a/b", false},
        {".hidden", false},      {"nul\x01", false},  {"bad:name", false},  {"yen\xC2\xA5", false},
    };
    for (auto [name, kept] : names) {
        Dict d = dictOf({{"Output_FreeFileNameKey", Value(name)}, {"Output_PluginIDKey", Value(name)}});
        auto m = OutputModel::initWithOutputModelDict(&d);
        EXPECT_EQ(m->freeFileName.get(), std::optional<std::string>(kept ? name : "")) << name;
        EXPECT_EQ(m->pluginID.get(), std::optional<std::string>(kept ? name : "")) << name;
    }
}

TEST_F(OutputModelTest, PluginAndFileFormatDisplay) {
    OutputModel m;
    for (const OptString& id : {OptString(), OptString("")}) {
        m.pluginID.set(id);
        EXPECT_FALSE(m.isValidPlugin());
    }
    m.pluginID.set("PrintOut.plugin");
    EXPECT_TRUE(m.isValidPlugin());

    // Formats outside the known range, here 4 and -1, give an empty text.
    const std::pair<int32_t, const char*> formats[] = {{0, "PDF"}, {3, "PNG"}, {4, ""}, {-1, ""}};
    for (auto [format, text] : formats) {
        m.fileFormatType = format;
        EXPECT_EQ(m.dispFileFormatType(), text);
    }
    // The loop above left the format at -1, so there is no image either.
    EXPECT_EQ(m.dispFileFormatImage(), std::nullopt);
    m.fileFormatType = 1;
    EXPECT_EQ(m.dispFileFormatImage(), ImageRef::named("panel_tiff.png"));

    auto whole = m.output_WholeModel.get();
    whole->iconPath.set("icn_out.png");
    whole->alternateIconPath.set("own.png");
    // Setting an alternate path changes nothing until useAlternateIcon is on.
    EXPECT_EQ(m.dispIcon(), ImageRef::named("icn_out.png"));
    whole->useAlternateIcon = true;
    EXPECT_EQ(m.dispIcon(), ImageRef::named("own.png"));
}

TEST_F(OutputModelTest, CopiesTakeTheStoredFieldsOnly) {
    OutputModel m;
    m.isSelected = true;
    m.output_WholeModel.get()->panelUseCount = 3;
    m.output_WholeModel.get()->title.set("Mail");
    m.pluginID.set("AttachToMail.plugin");
    m.pluginGUID.set("GUID-1");
    m.compRate_JPEG = 1;
    m.saveType = 4;
    m.writeFilePathArray.set(std::vector<std::string>{"/tmp/a.pdf"});
    m.tmpDirForSendPlugin.set("/tmp/x");

    auto c = m.copy();
    EXPECT_FALSE(c->isSelected);
    EXPECT_EQ(c->wholeModel()->panelUseCount, 0);
    EXPECT_EQ(c->dispTitle(), "Mail");
    EXPECT_EQ(c->pluginGUID.get(), std::optional<std::string>("GUID-1"));
    EXPECT_EQ(c->compRate_JPEG, 1);
    EXPECT_EQ(c->saveType, 4);
    // The written file paths and the temporary folder belong to one run, so the copy has no value
    // for them.
    EXPECT_FALSE(c->writeFilePathArray.get());
    EXPECT_FALSE(c->tmpDirForSendPlugin.get());

    OutputModel dst;
    dst.output_WholeModel.get()->title.set("Keep me");
    dst.output_WholeModel.get()->iconPath.set("mine.png");
    // Unlike copy(), which carried the title Mail over, this keeps the target's own title and icon
    // and takes over the plugin ID and GUID.
    OutputModel::copydataOutputModel(&m, &dst);
    EXPECT_EQ(dst.dispTitle(), "Keep me");
    EXPECT_EQ(dst.output_WholeModel.get()->iconPath.get(), std::optional<std::string>("mine.png"));
    EXPECT_EQ(dst.pluginID.get(), std::optional<std::string>("AttachToMail.plugin"));
    EXPECT_EQ(dst.pluginGUID.get(), std::optional<std::string>("GUID-1"));
    EXPECT_FALSE(dst.isSelected);
    // A null on either side must be tolerated; these calls only have to return.
    OutputModel::copydataOutputModel(nullptr, &dst);
    OutputModel::copydataOutputModel(&m, nullptr);
}

TEST_F(OutputModelTest, ASavedOutputLoadsBackEqual) {
    OutputModel m;
    m.isSelected = true;
    m.freeFileName.set("Invoice");
    m.dateTimeType = 3;
    m.digitType = 5;
    m.startNum = 12;
    m.isPDFA = true;
    m.fileOp_MultiType_TIFF = 1;
    m.multiPageNum_TIFF = 4;
    m.setFileSavePath("/srv/scans");
    Dict d = saved(m);
    // The selection is stored here even though copy() drops it.
    EXPECT_EQ(d.size(), 1u + 5u + 22u); // selection, common part, 22 stored fields
    // Comparing the two dictionaries covers all 28 entries, including fields the test never set.
    EXPECT_EQ(saved(*OutputModel::initWithOutputModelDict(&d)), d);
}
