#pragma once

#include <memory>

#include "app/CommandTable.h"

namespace gx {

class BinaryFileSaves;
class PdfSaver;
class SavePlaceDialog;
class TrustedSessionStore;

// The native commands, built over the services they need.
struct DesktopServices
{
    std::shared_ptr<TrustedSessionStore> trustedSessions;
    std::shared_ptr<SavePlaceDialog> savePlaceDialog;
    std::shared_ptr<PdfSaver> pdfSaver;
    std::shared_ptr<BinaryFileSaves> fileSaves;
};

CommandTable desktopCommands(const DesktopServices &services);

} // namespace gx
