#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <QWebEngineProfile>

#include "BuildConfig.h"
#include "app/AppScheme.h"
#include "app/CommandBridge.h"
#include "app/DesktopCommands.h"
#include "app/GuardedPage.h"
#include "app/MainWindow.h"
#include "app/NavigationRules.h"
#include "app/PagePolicy.h"
#include "app/PaintReport.h"
#include "app/SingleInstance.h"
#include "app/StartOptions.h"
#include "app/StopSignals.h"
#include "app/Stopping.h"
#include "files/BinaryFileSaves.h"
#include "files/QtSavePlaceDialog.h"
#include "pdf/PdfSaver.h"
#include "session/KeychainCredentialStore.h"
#include "session/TrustedSessionStore.h"
#include "update/ArchiveInstaller.h"
#include "update/QtUpdatePrompt.h"
#include "update/ReleaseDescription.h"
#include "update/UpdateLoop.h"

namespace {

constexpr int commandDrainMs = 2000;

QString pagePolicy(const gx::StartOptions &options)
{
    return gx::pagePolicyFor(options.backendOrigin.isEmpty() ? QString::fromUtf8(gx::build::backendOrigin)
                                                             : options.backendOrigin);
}

int run(int argc, char **argv)
{
    // 1. One copy per logon, settled before any of the window system is set
    // up: a second start (a double-click) hands over and ends at once.
    gx::SingleInstance instance(QString::fromUtf8(gx::build::applicationId));
    switch (instance.claim()) {
    case gx::SingleInstance::Start::First:
        break;
    case gx::SingleInstance::Start::HandedOver:
        return 0;
    case gx::SingleInstance::Start::NoAnswer:
        std::fputs("the Gantrex office app is already running but does not answer\n", stderr);
        return 1;
    }

    gx::registerAppScheme();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromUtf8(gx::build::applicationId));
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8(gx::build::productName));
    const gx::StartOptions options = gx::readStartOptions(app.arguments());
    instance.listen();

    // 2. Services.
    gx::KeychainCredentialStore credentials(QString::fromUtf8(gx::build::applicationId));
    gx::SystemClock clock;
    gx::DesktopServices services;
    services.trustedSessions = std::make_shared<gx::TrustedSessionStore>(credentials, clock);

    QWebEngineProfile profile(QString::fromUtf8(gx::build::applicationId));
    const QString pageRoot = options.pageDir.isEmpty() ? QStringLiteral(":/page") : options.pageDir;
    profile.installUrlSchemeHandler(gx::appScheme,
                                    new gx::AppSchemeHandler(pageRoot, pagePolicy(options), &profile));

    // 3 and 4. Menu and the hidden window.
    gx::MainWindow window(&profile, options);
    if (!options.extraOrigin.isEmpty())
        window.page()->setExtraAllowedOrigin(QUrl(options.extraOrigin));
    if (options.savePlace.isEmpty())
        services.savePlaceDialog = std::make_shared<gx::QtSavePlaceDialog>(&window);
    else
        services.savePlaceDialog = std::make_shared<gx::AnsweringSavePlaceDialog>(options.savePlace);
    services.pdfSaver = std::make_shared<gx::PdfSaver>(window.page(), *services.savePlaceDialog);
    services.fileSaves = std::make_shared<gx::BinaryFileSaves>();
    auto *bridge = new gx::CommandBridge(window.page(), gx::desktopCommands(services),
                                         gx::build::devPageServer, &window);
    window.setCommandBridge(bridge);
    QObject::connect(&instance, &gx::SingleInstance::secondStart, &window, &gx::MainWindow::bringForward);
    if (options.reportPainted)
        gx::reportFirstPaint(window.page());
    window.loadStartPage();
    gx::onStopSignal([&window] { window.close(); });
    // A warning box without an owner must not keep the program alive.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&window, &gx::MainWindow::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    // 6 to 8. Remembered place, fit, show.
    window.restoreRememberedGeometry();
    window.fitToScreen();
    window.show();
    window.activateWindow();

    // 9. The update loop, only when the build has an update section.
    gx::UpdateSettings updateSettings;
    updateSettings.endpoint = QUrl(QString::fromUtf8(gx::build::updateUrl));
    updateSettings.publicKey = QString::fromUtf8(gx::build::updatePublicKey);
    bool updatesOn = gx::build::hasUpdateSection;
    if (!options.updateUrl.isEmpty()) {
        updateSettings.endpoint = QUrl(options.updateUrl);
        updateSettings.publicKey = options.updatePublicKey;
        updateSettings.allowLoopbackHttp = true;
        updatesOn = true;
    }
    updateSettings.currentVersion = QString::fromUtf8(gx::build::version);
    updateSettings.platform = gx::currentUpdatePlatform();
    updateSettings.firstDelayMs = options.updateFirstDelayMs;
    updateSettings.intervalMs = options.updateIntervalMs;
    std::unique_ptr<gx::UpdatePrompt> updatePrompt;
    if (options.updateAnswer.isEmpty())
        updatePrompt = std::make_unique<gx::QtUpdatePrompt>(&window);
    else
        updatePrompt =
            std::make_unique<gx::AnsweringUpdatePrompt>(options.updateAnswer == QLatin1String("now"));
    gx::ProgramHandover handover;
    // The new copy must find the one-copy lock free; it is taken back when
    // the new copy never starts.
    handover.letGo = [&instance] { instance.release(); };
    handover.takeBack = [&instance] {
        if (instance.claim() == gx::SingleInstance::Start::First)
            instance.listen();
    };
    handover.holder = [&instance] { return instance.holder(); };
    handover.end = [&window] { QTimer::singleShot(0, &window, &QWidget::close); };
    gx::ArchiveInstaller installer(QCoreApplication::applicationDirPath(),
                                   QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                                   std::move(handover));
    std::unique_ptr<gx::UpdateLoop> updates;
    if (updatesOn) {
        updates = std::make_unique<gx::UpdateLoop>(updateSettings, *updatePrompt, installer);
        updates->start();
    }

    const int status = app.exec();
    // Whatever is still in flight (a save dialog, a PDF, a locked keyring)
    // gives up now; a command that still does not end cannot keep the
    // process alive.
    gx::beginStopping();
    // The window is gone: a new start may take over while this one ends.
    instance.release();
    if (!bridge->waitForCommands(commandDrainMs)) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception &) {
    }
    std::fputs("the Gantrex office app could not start\n", stderr);
    return 1;
}
