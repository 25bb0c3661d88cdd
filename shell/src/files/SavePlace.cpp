#include "files/SavePlace.h"

#include <QFileInfo>

namespace gx {

QString withKindExtension(const QString &path, const FileKind &kind)
{
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(kind.extension, Qt::CaseInsensitive) == 0)
        return path;
    return path + QLatin1Char('.') + kind.extension;
}

Result<std::optional<QString>> askForSavePlace(SavePlaceDialog &dialog, const FileKind &kind,
                                               const QString &fileName)
{
    const std::optional<QUrl> chosen = dialog.ask(kind, fileName);
    if (!chosen || chosen->isEmpty())
        return Result<std::optional<QString>>::success(std::nullopt);
    if (!chosen->isLocalFile() || chosen->toLocalFile().isEmpty())
        return Result<std::optional<QString>>::failure(
            QStringLiteral("That place cannot be used. Choose a folder on this computer."));
    return Result<std::optional<QString>>::success(withKindExtension(chosen->toLocalFile(), kind));
}

} // namespace gx
