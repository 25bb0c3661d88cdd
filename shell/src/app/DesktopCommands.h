#pragma once

#include <memory>

#include "app/CommandTable.h"

namespace gx {

class TrustedSessionStore;

// The native commands, built over the services they need.
struct DesktopServices
{
    std::shared_ptr<TrustedSessionStore> trustedSessions;
};

CommandTable desktopCommands(const DesktopServices &services);

} // namespace gx
