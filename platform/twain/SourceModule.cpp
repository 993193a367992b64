/*
 * Loads a module with its symbols resolved at once and kept local, and ties the library's lifetime
 * to the returned object, whose entry pointer is valid only that long.
 */
#include "twain/SourceModule.h"

#include <dlfcn.h>

namespace qx::twain {

std::unique_ptr<SourceModule> SourceModule::Load(const std::string& path) {
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return nullptr;
    auto entry = reinterpret_cast<DSENTRYPROC>(dlsym(library, "DS_Entry"));
    if (entry == nullptr) {
        // No object owns the library yet, so it has to be closed here.
        dlclose(library);
        return nullptr;
    }
    return std::unique_ptr<SourceModule>(new SourceModule(path, library, entry));
}

SourceModule::~SourceModule() {
    dlclose(mLibrary);
}

} // namespace qx::twain
