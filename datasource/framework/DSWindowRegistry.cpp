/*
 * Keeps a mutex-guarded map from window class names to factories, so the data source can create a
 * window it knows only by name.
 */
#include "DSWindow.h"

#include <map>
#include <mutex>
#include <string>

namespace qxds {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, DSWindowFactory, std::less<>> factories;
};

Registry& TheRegistry() {
    // Built on first use, so a library may register from its own static initialisers whatever
    // their order.
    static Registry registry;
    return registry;
}

} // namespace

void RegisterDSWindowClass(std::string_view name, DSWindowFactory factory) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    if (factory == nullptr)
        r.factories.erase(std::string(name));
    else
        r.factories[std::string(name)] = factory;
}

DSWindowFactory LookupDSWindowClass(std::string_view name) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto found = r.factories.find(name);
    return found != r.factories.end() ? found->second : nullptr;
}

} // namespace qxds
