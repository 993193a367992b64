/*
 * Checks the preferences record and the folder it falls back to. Each switch has its own default,
 * which holds when its key is absent, and a missing backup path becomes the documents folder. That
 * folder is read from the desktop's user-dirs.dirs file, or is Documents under $HOME when there is
 * none.
 */
#include "TestEnvironment.h"

#include "app/foundation/KD_Func.h"
#include "app/foundation/PrefsModel.h"

using namespace pgw;
using namespace pgw::test;

class PrefsModelTest : public FoundationTest {};

TEST_F(PrefsModelTest, EmptyDomainGivesTheDefaults) {
    auto p = PrefsModel::initWithPrefsModelDict(nullptr);
    EXPECT_TRUE(p->isPGWResiding);
    EXPECT_FALSE(p->isShowPlugInScan);
    EXPECT_FALSE(p->isHideAppStartFromButton);
    EXPECT_EQ(p->backupFilePath.get(), KD_Func::defaultDocumentFolder());
    EXPECT_EQ(*KD_Func::defaultDocumentFolder(), home_ + "/Documents");
}

TEST_F(PrefsModelTest, TheDocumentsFolderComesFromTheUserDirectories) {
    // One entry starts with $HOME, which the reader has to expand, and the other is absolute and
    // is taken as it stands.
    writeFile(configDir_ + "/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                              "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                              "XDG_DESKTOP_DIR=\"/data/desk\"\n");
    EXPECT_EQ(KD_Func::defaultDocumentFolder(), home_ + "/Dokumente");
    EXPECT_EQ(KD_Func::defaultDesktopPath(), "/data/desk");
}

TEST_F(PrefsModelTest, NoPathIsNotSavedAndOneSwitchLoadsAlone) {
    PrefsModel p;
    p.backupFilePath.set(std::nullopt);
    p.isHideAppStartFromButton = true;
    Dict d;
    p.savePrefsModel(&d);
    // An absent path leaves its key out instead of storing "", and that is what lets the load
    // below fall back to the documents folder.
    EXPECT_FALSE(d.count("Prefs_BackupFilePathKey"));
    auto back = PrefsModel::initWithPrefsModelDict(&d);
    EXPECT_TRUE(back->isHideAppStartFromButton);
    EXPECT_EQ(back->backupFilePath.get(), KD_Func::defaultDocumentFolder());

    Dict one = dictOf({{"Prefs_IsShowPlugInScanKey", Value(true)}});
    auto q = PrefsModel::initWithPrefsModelDict(&one);
    EXPECT_TRUE(q->isPGWResiding);
    EXPECT_TRUE(q->isShowPlugInScan);
    EXPECT_FALSE(q->isHideAppStartFromButton);
}
