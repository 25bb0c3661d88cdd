#include "app/StartOptions.h"

#include <QCommandLineParser>

#include "BuildConfig.h"

namespace gx {

StartOptions readStartOptions([[maybe_unused]] const QStringList &arguments)
{
    StartOptions options;
#if GX_TEST_HOOKS
    QCommandLineParser parser;
    const QCommandLineOption pageDir(QStringLiteral("test-page-dir"), QString(), QStringLiteral("dir"));
    const QCommandLineOption consoleLog(QStringLiteral("test-console-log"), QString(),
                                        QStringLiteral("file"));
    const QCommandLineOption reportPainted(QStringLiteral("test-report-painted"));
    const QCommandLineOption urlOpener(QStringLiteral("test-url-opener"), QString(),
                                       QStringLiteral("program"));
    const QCommandLineOption backendOrigin(QStringLiteral("test-backend-origin"), QString(),
                                           QStringLiteral("origin"));
    const QCommandLineOption extraOrigin(QStringLiteral("test-extra-origin"), QString(),
                                         QStringLiteral("origin"));
    const QCommandLineOption updateUrl(QStringLiteral("test-update-url"), QString(), QStringLiteral("url"));
    const QCommandLineOption updateKey(QStringLiteral("test-update-key"), QString(), QStringLiteral("key"));
    const QCommandLineOption updateTiming(QStringLiteral("test-update-timing"), QString(),
                                          QStringLiteral("first,interval"));
    const QCommandLineOption updateAnswer(QStringLiteral("test-update-answer"), QString(),
                                          QStringLiteral("now|later"));
    const QCommandLineOption savePlace(QStringLiteral("test-save-place"), QString(), QStringLiteral("path"));
    parser.addOptions({pageDir, consoleLog, reportPainted, urlOpener, backendOrigin, extraOrigin, updateUrl,
                       updateKey, updateTiming, updateAnswer, savePlace});
    parser.parse(arguments);
    options.pageDir = parser.value(pageDir);
    options.consoleLog = parser.value(consoleLog);
    options.reportPainted = parser.isSet(reportPainted);
    options.urlOpener = parser.value(urlOpener);
    options.backendOrigin = parser.value(backendOrigin);
    options.extraOrigin = parser.value(extraOrigin);
    options.updateUrl = parser.value(updateUrl);
    options.updatePublicKey = parser.value(updateKey);
    options.updateAnswer = parser.value(updateAnswer);
    options.savePlace = parser.value(savePlace);
    const QStringList timing = parser.value(updateTiming).split(QLatin1Char(','));
    if (timing.size() == 2) {
        options.updateFirstDelayMs = timing[0].toInt();
        options.updateIntervalMs = timing[1].toInt();
    }
#endif
    return options;
}

} // namespace gx
