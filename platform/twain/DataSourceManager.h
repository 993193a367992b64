// The data source manager: finds data-source modules, hands their identities
// to applications, opens and closes them, routes the applications' triplets
// to them and delivers their callbacks back to the application that opened
// them, synchronously on the calling thread.
#pragma once

#include "twain/SourceModule.h"
#include "twain/Twain.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qx::twain {

// Folders searched for *.ds: TWAIN_DS_PATH (colon-separated) when set and
// not empty, else the "twain" folder beside the manager library. Exported,
// so programs that load a module's plain functions (the resident agent)
// look where the manager looks.
__attribute__((visibility("default"))) std::vector<std::string> DataSourceFolders();

class DataSourceManager {
public:
    static DataSourceManager& Instance();

    TW_UINT16 Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                    TW_MEMREF data);

private:
    struct Source {
        std::unique_ptr<SourceModule> module;
        TW_IDENTITY identity{};
        TW_UINT32 openedBy = 0; // application id, 0 while closed
        TWAINCALLBACKPROC callback = nullptr;
    };
    struct Application {
        TW_IDENTITY identity{};
        size_t cursor = 0; // next source for MSG_GETNEXT
        TW_UINT16 conditionCode = TWCC_SUCCESS;
        // Registered without a destination: serves every source the
        // application opens that has no callback of its own.
        TWAINCALLBACKPROC callback = nullptr;
    };

    TW_UINT16 Route(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                    TW_MEMREF data);
    TW_UINT16 Fail(Application* app, TW_UINT16 cc);
    TW_UINT16 Parent(TW_IDENTITY* origin, TW_UINT16 msg);
    TW_UINT16 Identity(Application& app, TW_UINT16 msg, TW_IDENTITY* data);
    TW_UINT16 OpenSource(Application& app, TW_IDENTITY* data);
    TW_UINT16 CloseSource(Application& app, TW_IDENTITY* data);
    TW_UINT16 ToSource(Application& app, Source& source, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                       TW_MEMREF data);
    TW_UINT16 FromSource(TW_IDENTITY* origin, TW_UINT16 msg, TW_MEMREF data);
    void LoadSources(const TW_IDENTITY& asker);
    Application* FindApplication(TW_UINT32 id);
    Source* FindSource(TW_UINT32 id);
    Source* MatchSource(const TW_IDENTITY& wanted);

    std::map<TW_UINT32, Application> mApplications;
    std::vector<Source> mSources;
    TW_UINT32 mNextId = 1;
    TW_UINT16 mConditionCode = TWCC_SUCCESS; // for callers the manager does not know
    int mEntryDepth = 0;                     // calls of Entry under way (callbacks nest)
    bool mUnloadPending = false;
};

} // namespace qx::twain
