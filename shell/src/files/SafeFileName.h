#pragma once

#include <QString>

#include "files/FileKind.h"

namespace gx {

// A Windows-safe file name of at most 120 characters plus the kind's
// extension, never a reserved device name.
QString safeFileName(const QString &proposed, const FileKind &kind);

} // namespace gx
