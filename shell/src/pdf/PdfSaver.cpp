#include "pdf/PdfSaver.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include "app/Stopping.h"
#include "files/SafeFileName.h"
#include "files/TextFileSaver.h"
#include "pdf/PageLayoutRules.h"
#include "pdf/PdfResultChannel.h"

namespace gx {

PdfSaver::PdfSaver(QWebEnginePage *page, SavePlaceDialog &dialog, std::chrono::milliseconds deadline)
    : m_page(page), m_dialog(dialog), m_deadline(deadline)
{
}

void printPageToPdf(QWebEnginePage *page, const QString &path,
                    const std::shared_ptr<PdfResultChannel> &channel)
{
    if (!page) {
        channel->send(
            QStringLiteral("Save as PDF needs a newer WebView2. Use Print, then choose Save as PDF."));
        return;
    }
    page->settings()->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
    // The paper and margins the document asks for; read in a world of the
    // program's own, where the page's scripts cannot change the answer.
    const QPointer<QWebEnginePage> guarded(page);
    page->runJavaScript(
        requestedPageScript(), QWebEngineScript::ApplicationWorld,
        [guarded, path, channel](const QVariant &answer) {
            if (!guarded) {
                channel->send(QStringLiteral("Could not reach the window: the window is closed."));
                return;
            }
            const QPageLayout layout = pageLayoutFor(requestedPageFromJson(answer.toString()));
            auto connection = std::make_shared<QMetaObject::Connection>();
            *connection = QObject::connect(
                guarded, &QWebEnginePage::pdfPrintingFinished, guarded,
                [path, channel, connection](const QString &filePath, bool success) {
                    if (filePath != path)
                        return;
                    QObject::disconnect(*connection);
                    channel->send(success ? QString()
                                          : QStringLiteral("Windows could not write the PDF. Check that "
                                                           "the file is not open in another program."));
                });
            guarded->printToPdf(path, layout);
        });
}

Result<QJsonValue> PdfSaver::save(const QJsonObject &arguments)
{
    const FileKind pdf = FileKind::pdf();
    const QString fileName = safeFileName(arguments.value(QLatin1String("suggestedName")).toString(), pdf);
    const Result<std::optional<QString>> place = askForSavePlace(m_dialog, pdf, fileName);
    if (!place.ok())
        return Result<QJsonValue>::failure(place.error());
    if (!place.value())
        return Result<QJsonValue>::success(saveAnswer(std::nullopt));

    const QString path = *place.value();
    auto channel = std::make_shared<PdfResultChannel>();
    QPointer<QWebEnginePage> page = m_page;
    if (!page)
        return Result<QJsonValue>::failure(
            QStringLiteral("Could not reach the window: the window is closed."));
    const bool handed = QMetaObject::invokeMethod(
        page, [page, path, channel] { printPageToPdf(page, path, channel); }, Qt::QueuedConnection);
    if (!handed)
        return Result<QJsonValue>::failure(
            QStringLiteral("Could not reach the window: the window is closed."));

    std::optional<QString> result;
    try {
        result = channel->waitFor(m_deadline);
    } catch (const std::exception &error) {
        return Result<QJsonValue>::failure(QStringLiteral("Save as PDF stopped: ") +
                                           QString::fromLocal8Bit(error.what()));
    }
    if (!result && isStopping())
        return Result<QJsonValue>::failure(QStringLiteral("Save as PDF stopped: the app is closing."));
    if (!result)
        return Result<QJsonValue>::failure(
            QStringLiteral("Save as PDF took too long. Try again or use Print."));
    if (!result->isEmpty())
        return Result<QJsonValue>::failure(*result);
    return Result<QJsonValue>::success(saveAnswer(path));
}

} // namespace gx
