// One data-source module (*.ds) loaded into the process.
#pragma once

#include "twain/Twain.h"

#include <memory>
#include <string>

namespace qx::twain {

class SourceModule {
public:
    // Loads the module and finds DS_Entry; null when either fails.
    static std::unique_ptr<SourceModule> Load(const std::string& path);
    ~SourceModule();
    SourceModule(const SourceModule&) = delete;
    SourceModule& operator=(const SourceModule&) = delete;

    TW_UINT16 Call(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) const {
        return mEntry(origin, dg, dat, msg, data);
    }
    const std::string& Path() const { return mPath; }

private:
    SourceModule(std::string path, void* library, DSENTRYPROC entry)
        : mPath(std::move(path)), mLibrary(library), mEntry(entry) {}

    std::string mPath;
    void* mLibrary;
    DSENTRYPROC mEntry;
};

} // namespace qx::twain
