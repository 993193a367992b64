// What a data source loaded into an application asks of that application.
// The host registers its own answers; until it does, the defaults describe a
// plain foreground application.  Shared by the host and the modules it loads.
#pragma once

namespace qx::foundation {

class IHostApplication {
public:
    virtual ~IHostApplication() = default;

    // The application runs without a user interface of its own (it is a
    // background-only program), so a loaded module must not rely on windows.
    virtual bool isBackgroundOnly() const { return false; }
};

// The registered host, or the defaults.
IHostApplication& HostApplication();
// Registers the host (not owned; null restores the defaults).
void SetHostApplication(IHostApplication* host);

} // namespace qx::foundation
