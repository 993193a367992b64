/*
 * Passes TWAIN operations between applications and the data source modules found on disk. Entry
 * tracks nested calls and turns exceptions into failure codes, while Route decides whether the
 * manager answers, a source gets the operation, or a source's message goes to its application. An
 * application first opens the manager, which gives it an id, then opens a source, and only then
 * can address that source. Applications and sources draw their ids from one counter, and openedBy
 * ties a source to the application using it. Modules are loaded when an application opens the
 * manager while the list is empty, and dropped after the last one leaves.
 */
#include "twain/DataSourceManager.h"
#include "twain/TwainDSM.h"

#include "twain/PascalString.h"
#include "twain/StatusRecord.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <string_view>
#include <sys/stat.h>

namespace qx::twain {

namespace {

bool EndsWith(std::string_view text, std::string_view tail) {
    // The size test comes first because the subtraction would wrap around for a text shorter than
    // the tail.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::vector<std::string> ModulesIn(const std::string& folder) {
    std::vector<std::string> paths;
    DIR* dir = opendir(folder.c_str());
    // A folder that does not exist or cannot be read counts as one without modules.
    if (dir == nullptr)
        return paths;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!EndsWith(name, ".ds") || name == ".ds")
            continue;
        const std::string path = folder + "/" + name;
        struct stat info {};
        // stat follows links, so a link to a module is accepted, while a folder whose name ends in
        // .ds is not.
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            paths.push_back(path);
    }
    closedir(dir);
    // readdir promises no order. Sorting keeps the ids and the default source, which is the first
    // one loaded, the same from run to run.
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace

std::vector<std::string> DataSourceFolders() {
    std::vector<std::string> folders;
    const char* list = std::getenv("TWAIN_DS_PATH");
    // A variable that is set and not empty replaces the built-in folder instead of adding to it.
    if (list != nullptr && *list != '\0') {
        std::string_view rest = list;
        // Splits at colons and skips empty parts: "/a::/b" gives "/a" and "/b", and a trailing
        // colon adds nothing.
        while (!rest.empty()) {
            const size_t colon = rest.find(':');
            const std::string_view folder = rest.substr(0, colon);
            if (!folder.empty())
                folders.emplace_back(folder);
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
        return folders;
    }
    Dl_info info{};
    // Asks the loader which file holds this very function, so the folder follows the library:
    // /opt/lib/libx.so leads to /opt/lib/twain. A name without a slash leads to ./twain.
    if (dladdr(reinterpret_cast<void*>(&DataSourceFolders), &info) != 0 && info.dli_fname != nullptr) {
        std::string library = info.dli_fname;
        const size_t slash = library.rfind('/');
        folders.push_back((slash == std::string::npos ? std::string(".") : library.substr(0, slash)) +
                          "/twain");
    }
    return folders;
}

DataSourceManager& DataSourceManager::Instance() {
    static DataSourceManager manager;
    return manager;
}

// Records the reason with the application if it is known, else with the manager, for a later
// status request to fetch. The return value is the same each time, so callers can fail in one
// statement.
TW_UINT16 DataSourceManager::Fail(Application* app, TW_UINT16 cc) {
    (app != nullptr ? app->conditionCode : mConditionCode) = cc;
    return TWRC_FAILURE;
}

TW_UINT16 DataSourceManager::Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat,
                                   TW_UINT16 msg, TW_MEMREF data) {
    // An application may call in again from a callback, so this counts the calls now on the stack.
    ++mEntryDepth;
    TW_UINT16 rc;
    try {
        rc = Route(origin, dest, dg, dat, msg, data);
    } catch (...) {
        // Out of memory for the manager's own records.
        rc = Fail(origin != nullptr ? FindApplication(origin->Id) : nullptr, TWCC_LOWMEMORY);
    }
    --mEntryDepth;
    // A module is unloaded only once no call into it is under way.
    if (mEntryDepth == 0 && mUnloadPending) {
        // An application may have registered since the unload was put off; then the modules stay
        // loaded and only the request is dropped.
        mUnloadPending = false;
        if (mApplications.empty())
            mSources.clear();
    }
    return rc;
}

TW_UINT16 DataSourceManager::Route(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat,
                                   TW_UINT16 msg, TW_MEMREF data) {
    if (origin == nullptr)
        return Fail(nullptr, TWCC_BADPROTOCOL);
    // Must come before the application lookup: here the origin is a source, whose id is not among
    // the applications.
    if (dg == DG_CONTROL && dat == DAT_CALLBACK && msg == MSG_INVOKE_CALLBACK && dest == nullptr)
        return FromSource(origin, msg, data);
    // Also ahead of the lookup, since an application that is just opening the manager is not
    // registered yet.
    if (dg == DG_CONTROL && dat == DAT_PARENT)
        return Parent(origin, msg);

    Application* found = FindApplication(origin->Id);
    if (found == nullptr) {
        // Status of the manager itself stays readable before MSG_OPENDSM.
        if (dest == nullptr && dg == DG_CONTROL && dat == DAT_STATUS && msg == MSG_GET && data != nullptr) {
            HandOverConditionCode(mConditionCode, static_cast<TW_STATUS*>(data));
            return TWRC_SUCCESS;
        }
        return Fail(nullptr, TWCC_SEQERROR);
    }
    Application& app = *found;

    // No destination means the manager itself is addressed.
    if (dest == nullptr) {
        if (dg == DG_CONTROL && dat == DAT_IDENTITY)
            return Identity(app, msg, static_cast<TW_IDENTITY*>(data));
        if (dg == DG_CONTROL && dat == DAT_STATUS && msg == MSG_GET) {
            if (data == nullptr)
                return Fail(&app, TWCC_BADVALUE);
            HandOverConditionCode(app.conditionCode, static_cast<TW_STATUS*>(data));
            return TWRC_SUCCESS;
        }
        if (dg == DG_CONTROL && dat == DAT_CALLBACK && msg == MSG_REGISTER_CALLBACK) {
            if (data == nullptr)
                return Fail(&app, TWCC_BADVALUE);
            // Kept for the whole application; FromSource falls back to it when the source has no
            // callback of its own.
            app.callback = reinterpret_cast<TWAINCALLBACKPROC>(static_cast<TW_CALLBACK*>(data)->CallBackProc);
            return TWRC_SUCCESS;
        }
        return Fail(&app, TWCC_BADPROTOCOL);
    }

    Source* source = FindSource(dest->Id);
    // A source held by another application is answered just like an unknown id.
    if (source == nullptr || source->openedBy != app.identity.Id)
        return Fail(&app, TWCC_BADDEST);
    return ToSource(app, *source, dg, dat, msg, data);
}

TW_UINT16 DataSourceManager::Parent(TW_IDENTITY* origin, TW_UINT16 msg) {
    if (msg == MSG_OPENDSM) {
        // An id that is already registered means a second open without a close in between.
        if (Application* existing = FindApplication(origin->Id))
            return Fail(existing, TWCC_SEQERROR);
        // The id is written into the caller's own record, which must carry it in later calls. The
        // copy below is taken afterwards so that it holds the id too.
        origin->Id = mNextId++;
        Application& app = mApplications[origin->Id];
        app.identity = *origin;
        // Later applications share the modules already loaded. If none were found, the next open
        // searches the folders again.
        if (mSources.empty())
            LoadSources(app.identity);
        return TWRC_SUCCESS;
    }
    if (msg == MSG_CLOSEDSM) {
        auto found = mApplications.find(origin->Id);
        if (found == mApplications.end())
            return Fail(nullptr, TWCC_SEQERROR);
        // An application must close its sources before the manager, or openedBy would name an
        // application that is gone.
        for (const Source& source : mSources)
            if (source.openedBy == origin->Id)
                return Fail(&found->second, TWCC_SEQERROR);
        mApplications.erase(found);
        // From inside a callback the source's code is still running: its
        // module goes when the outermost call returns.
        if (mApplications.empty()) {
            // Depth 1 is this call alone; a close made from within a callback arrives at 2 or
            // more.
            if (mEntryDepth > 1)
                mUnloadPending = true;
            else
                mSources.clear();
        }
        return TWRC_SUCCESS;
    }
    return Fail(FindApplication(origin->Id), TWCC_BADPROTOCOL);
}

DataSourceManager::Application* DataSourceManager::FindApplication(TW_UINT32 id) {
    auto found = mApplications.find(id);
    return found != mApplications.end() ? &found->second : nullptr;
}

void DataSourceManager::LoadSources(const TW_IDENTITY& asker) {
    for (const std::string& folder : DataSourceFolders()) {
        for (const std::string& path : ModulesIn(folder)) {
            auto module = SourceModule::Load(path);
            if (!module)
                continue;
            Source source;
            // A provisional id for the query. The counter moves on only once the module has
            // answered, so a module that fails uses up no number: after an application with id 5,
            // the first two good sources get 6 and 7.
            source.identity.Id = mNextId;
            // The module gets a copy, so it cannot alter the application's stored identity.
            TW_IDENTITY origin = asker;
            if (module->Call(&origin, DG_CONTROL, DAT_IDENTITY, MSG_GET, &source.identity) != TWRC_SUCCESS)
                continue;
            // Set again because the module may have overwritten the whole record, id included.
            source.identity.Id = mNextId++;
            source.module = std::move(module);
            mSources.push_back(std::move(source));
        }
    }
}

// The pointer leads into mSources and holds until that list is cleared. Entry puts clearing off
// while calls are nested, so it outlasts a callback.
DataSourceManager::Source* DataSourceManager::FindSource(TW_UINT32 id) {
    for (Source& source : mSources)
        if (source.identity.Id == id)
            return &source;
    return nullptr;
}

// By id when the application names one, else by product name; an empty
// product name asks for the default source, the first one found.
DataSourceManager::Source* DataSourceManager::MatchSource(const TW_IDENTITY& wanted) {
    // An id that matches nothing is no failure yet: the search goes on by name.
    if (wanted.Id != 0)
        if (Source* source = FindSource(wanted.Id))
            return source;
    const std::string name = GetPascalString(wanted.ProductName);
    if (name.empty())
        return mSources.empty() ? nullptr : &mSources.front();
    for (Source& source : mSources)
        if (GetPascalString(source.identity.ProductName) == name)
            return &source;
    return nullptr;
}

TW_UINT16 DataSourceManager::Identity(Application& app, TW_UINT16 msg, TW_IDENTITY* data) {
    if (data == nullptr)
        return Fail(&app, TWCC_BADVALUE);
    switch (msg) {
    case MSG_GETFIRST:
        // Restarts the listing, then falls through to hand out the first entry.
        app.cursor = 0;
        [[fallthrough]];
    case MSG_GETNEXT:
        // The cursor belongs to the application, so two of them can list independently. With two
        // sources, the first and next requests give entries 0 and 1, and a third answers the end
        // of the list without touching the condition code.
        if (app.cursor >= mSources.size())
            return TWRC_ENDOFLIST;
        *data = mSources[app.cursor++].identity;
        return TWRC_SUCCESS;
    case MSG_GETDEFAULT:
    // No dialog is shown: a user selection gets the same first source as the default.
    case MSG_USERSELECT:
        if (mSources.empty())
            return Fail(&app, TWCC_NODS);
        *data = mSources.front().identity;
        return TWRC_SUCCESS;
    case MSG_OPENDS:
        return OpenSource(app, data);
    case MSG_CLOSEDS:
        return CloseSource(app, data);
    default:
        return Fail(&app, TWCC_BADPROTOCOL);
    }
}

TW_UINT16 DataSourceManager::OpenSource(Application& app, TW_IDENTITY* data) {
    Source* source = MatchSource(*data);
    if (source == nullptr)
        return Fail(&app, TWCC_NODS);
    // A source serves one connection at a time, and 0 marks it as free. A second open by the same
    // application is refused as well.
    if (source->openedBy != 0)
        return Fail(&app, TWCC_MAXCONNECTIONS);
    // The module works on a copy, so what it writes there does not reach the manager's record.
    TW_IDENTITY held = source->identity;
    const TW_UINT16 rc = source->module->Call(&app.identity, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &held);
    if (rc != TWRC_SUCCESS) {
        // The source's reason becomes the manager's, where applications look
        // after a failed open.
        TW_STATUS status{};
        // Asked of the module directly, because the source is not marked as open and Route would
        // refuse the application's own request.
        source->module->Call(&app.identity, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        app.conditionCode = status.ConditionCode;
        return rc;
    }
    // Set only after the module agreed. A message that the source sends during its open is
    // therefore refused by FromSource.
    source->openedBy = app.identity.Id;
    // Drops a callback left from an earlier connection.
    source->callback = nullptr;
    *data = source->identity;
    return TWRC_SUCCESS;
}

TW_UINT16 DataSourceManager::CloseSource(Application& app, TW_IDENTITY* data) {
    Source* source = FindSource(data->Id);
    // Only the application that opened the source may close it.
    if (source == nullptr || source->openedBy != app.identity.Id)
        return Fail(&app, TWCC_NODS);
    const TW_UINT16 rc = source->module->Call(&app.identity, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, data);
    // The source is freed whatever the module answered, so a failing close does not keep the
    // application from closing the manager. The module's answer is still returned.
    source->openedBy = 0;
    source->callback = nullptr;
    // The source may have rewritten the record; the application keeps the id.
    *data = source->identity;
    return rc;
}

TW_UINT16 DataSourceManager::ToSource(Application& app, Source& source, TW_UINT32 dg, TW_UINT16 dat,
                                      TW_UINT16 msg, TW_MEMREF data) {
    // The manager keeps this callback itself; the module never sees the registration.
    if (dg == DG_CONTROL && dat == DAT_CALLBACK && msg == MSG_REGISTER_CALLBACK) {
        if (data == nullptr)
            return Fail(&app, TWCC_BADVALUE);
        source.callback = reinterpret_cast<TWAINCALLBACKPROC>(static_cast<TW_CALLBACK*>(data)->CallBackProc);
        return TWRC_SUCCESS;
    }
    // Sent to the source directly, these would bypass the openedBy bookkeeping, so they are taken
    // only when addressed to the manager.
    if (dg == DG_CONTROL && dat == DAT_IDENTITY && (msg == MSG_OPENDS || msg == MSG_CLOSEDS))
        return Fail(&app, TWCC_BADPROTOCOL);
    // The module's answer goes back unchanged. A status request for an open source also passes
    // here, so it reads the module's condition code, not the manager's.
    return source.module->Call(&app.identity, dg, dat, msg, data);
}

TW_UINT16 DataSourceManager::FromSource(TW_IDENTITY* origin, TW_UINT16, TW_MEMREF data) {
    Source* source = FindSource(origin->Id);
    // A source that no application has open has nobody to receive its message.
    if (source == nullptr || source->openedBy == 0 || data == nullptr)
        return Fail(nullptr, TWCC_BADDEST);
    Application* app = FindApplication(source->openedBy);
    if (app == nullptr)
        return Fail(nullptr, TWCC_OPERATIONERROR);
    // The callback registered for this source wins over the one registered for the application.
    const TWAINCALLBACKPROC callback = source->callback != nullptr ? source->callback : app->callback;
    if (callback == nullptr)
        return Fail(nullptr, TWCC_OPERATIONERROR);
    const auto message = static_cast<TW_UINT16>(static_cast<TW_CALLBACK*>(data)->Message);
    // The source appears as the origin and the application as the destination. This runs inside
    // Entry, so calls that the application makes from here are nested.
    return callback(&source->identity, &app->identity, DG_CONTROL, DAT_NULL, message, nullptr);
}

} // namespace qx::twain

extern "C" __attribute__((visibility("default"))) TW_UINT16 DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* dest,
                                                                      TW_UINT32 dg, TW_UINT16 dat,
                                                                      TW_UINT16 msg, TW_MEMREF data) {
    // Last barrier for exceptions, such as one from creating the manager: none may cross the C
    // interface.
    try {
        return qx::twain::DataSourceManager::Instance().Entry(origin, dest, dg, dat, msg, data);
    } catch (...) {
        return TWRC_FAILURE;
    }
}
