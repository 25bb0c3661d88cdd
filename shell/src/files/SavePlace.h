#pragma once

#include <optional>

#include <QString>
#include <QUrl>

#include "app/Result.h"
#include "files/FileKind.h"

namespace gx {

// The save dialog, behind an interface so tests can answer it. Called from
// worker threads; the real one shows the dialog on the UI thread and waits.
class SavePlaceDialog
{
public:
    virtual ~SavePlaceDialog() = default;
    // The place the person chose, or nothing when the dialog was closed.
    virtual std::optional<QUrl> ask(const FileKind &kind, const QString &fileName) = 0;
};

// The chosen place as a local path with the kind's extension, nothing when
// the dialog was closed, or the sentence for a place that is not local.
Result<std::optional<QString>> askForSavePlace(SavePlaceDialog &dialog, const FileKind &kind,
                                               const QString &fileName);

// The extension rule: a path already ending in the kind's three-letter
// extension (any case) stays; any other gets "." and the extension added.
QString withKindExtension(const QString &path, const FileKind &kind);

} // namespace gx
