#include "files/TextFileSaver.h"

#include <QFile>

#include "files/SafeFileName.h"

namespace gx {

QJsonObject saveAnswer(const std::optional<QString> &path)
{
    return QJsonObject{{QStringLiteral("saved"), path.has_value()},
                       {QStringLiteral("path"), path ? QJsonValue(*path) : QJsonValue(QJsonValue::Null)}};
}

Result<QJsonValue> saveTextFile(const QJsonObject &arguments, SavePlaceDialog &dialog)
{
    const QJsonValue kind = arguments.value(QLatin1String("kind"));
    if (kind == QJsonValue(QStringLiteral("pdf")))
        return Result<QJsonValue>::failure(QStringLiteral("Only CSV files are saved this way."));
    // JSON is what an export meant to be read back in (the safety library) is written as.
    const bool json = kind == QJsonValue(QStringLiteral("json"));
    if (kind != QJsonValue(QStringLiteral("csv")) && !json)
        return Result<QJsonValue>::failure(
            QStringLiteral("This kind of file cannot be saved from the office app."));

    const QJsonValue contents = arguments.value(QLatin1String("contents"));
    if (!contents.isString())
        return Result<QJsonValue>::failure(QStringLiteral("The file could not be saved."));
    const QByteArray bytes = contents.toString().toUtf8();
    if (bytes.size() > largestTextFileBytes)
        return Result<QJsonValue>::failure(
            QStringLiteral("This file is too big to save (more than 20 MB). Export a shorter period."));

    const FileKind fileKind = json ? FileKind::json() : FileKind::csv();
    const QString fileName =
        safeFileName(arguments.value(QLatin1String("suggestedName")).toString(), fileKind);
    const Result<std::optional<QString>> place = askForSavePlace(dialog, fileKind, fileName);
    if (!place.ok())
        return Result<QJsonValue>::failure(place.error());
    if (!place.value())
        return Result<QJsonValue>::success(saveAnswer(std::nullopt));

    QFile file(*place.value());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
        !file.flush()) {
        return Result<QJsonValue>::failure(QStringLiteral("Could not save the file: ") + file.errorString());
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        return Result<QJsonValue>::failure(QStringLiteral("Could not save the file: ") + file.errorString());
    return Result<QJsonValue>::success(saveAnswer(*place.value()));
}

} // namespace gx
