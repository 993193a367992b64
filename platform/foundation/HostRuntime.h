// The object run time of the application that loaded a module: its classes
// by name and the implementations of their instance methods, which the
// module may replace for a while and put back.  A Linux application has no
// such run time, so the default finds no class; a host that has one, and
// tests, register their own.
#pragma once

namespace qx::foundation {

// An implementation, cast to and from its real signature by whoever knows it.
using HostMethod = void (*)();

class IHostRuntime {
public:
    virtual ~IHostRuntime() = default;

    // The class named name, or null.
    virtual void* findClass(const char* /*name*/) { return nullptr; }
    // The class's implementation of the instance method, or null.
    virtual HostMethod instanceMethod(void* /*cls*/, const char* /*selector*/) { return nullptr; }
    // Replaces the implementation and returns the one it had.
    virtual HostMethod setInstanceMethod(void* /*cls*/, const char* /*selector*/, HostMethod /*method*/) {
        return nullptr;
    }
};

// The registered run time, or the default one that finds nothing.
IHostRuntime& HostRuntime();
// Registers the run time (not owned; null restores the default).
void SetHostRuntime(IHostRuntime* runtime);

} // namespace qx::foundation
