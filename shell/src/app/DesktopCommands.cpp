#include "app/DesktopCommands.h"

#include <QJsonObject>

#include "files/BinaryFileSaves.h"
#include "files/TextFileSaver.h"
#include "pdf/PdfSaver.h"
#include "session/TrustedSessionStore.h"

namespace gx {

namespace {

Result<QJsonValue> fromDone(const Result<Done> &result)
{
    if (!result.ok())
        return Result<QJsonValue>::failure(result.error());
    return Result<QJsonValue>::success(QJsonValue::Null);
}

} // namespace

CommandTable desktopCommands(const DesktopServices &services)
{
    CommandTable table;
    const std::shared_ptr<TrustedSessionStore> sessions = services.trustedSessions;

    table[QStringLiteral("trusted_session_load")] = [sessions](const QJsonObject &) {
        const std::optional<KeptSignIn> kept = sessions->load();
        if (!kept)
            return Result<QJsonValue>::success(QJsonValue::Null);
        return Result<QJsonValue>::success(QJsonObject{
            {QStringLiteral("email"), kept->email},
            {QStringLiteral("refreshToken"), kept->refreshToken},
        });
    };
    table[QStringLiteral("trusted_session_save")] = [sessions](const QJsonObject &arguments) {
        const QJsonValue email = arguments.value(QLatin1String("email"));
        const QJsonValue token = arguments.value(QLatin1String("refreshToken"));
        const QJsonValue fresh = arguments.value(QLatin1String("fresh"));
        if (!email.isString() || !token.isString() || !fresh.isBool())
            return Result<QJsonValue>::failure(QStringLiteral("That sign-in cannot be kept on this PC."));
        return fromDone(sessions->save(email.toString(), token.toString(), fresh.toBool()));
    };
    table[QStringLiteral("trusted_session_clear")] = [sessions](const QJsonObject &) {
        return fromDone(sessions->clear());
    };
    const std::shared_ptr<SavePlaceDialog> dialog = services.savePlaceDialog;
    table[QStringLiteral("save_text_file")] = [dialog](const QJsonObject &arguments) {
        return saveTextFile(arguments, *dialog);
    };
    if (const std::shared_ptr<BinaryFileSaves> saves = services.fileSaves) {
        table[QStringLiteral("save_file_start")] = [saves, dialog](const QJsonObject &arguments) {
            return saves->start(arguments, *dialog);
        };
        table[QStringLiteral("save_file_write")] = [saves](const QJsonObject &arguments) {
            return saves->write(arguments);
        };
        table[QStringLiteral("save_file_finish")] = [saves](const QJsonObject &arguments) {
            return saves->finish(arguments);
        };
    }
    const std::shared_ptr<PdfSaver> pdf = services.pdfSaver;
    table[QStringLiteral("save_pdf")] = [pdf](const QJsonObject &arguments) { return pdf->save(arguments); };
    return table;
}

} // namespace gx
