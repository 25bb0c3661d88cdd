#include "app/MainWindow.h"

#include <memory>

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QSettings>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "BuildConfig.h"
#include "app/AboutText.h"
#include "app/CommandBridge.h"
#include "app/GuardedPage.h"
#include "app/NavigationRules.h"
#include "app/PagePolicy.h"
#include "app/WindowFit.h"
#include "pdf/PageLayoutRules.h"

namespace gx {

namespace {

QString readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QWebEngineScript bridgeScript()
{
    // qwebchannel.js inside the same function keeps QWebChannel off the window.
    QWebEngineScript script;
    script.setName(QStringLiteral("gx-desktop-bridge"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QStringLiteral("(function(){\n") +
                         readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js")) +
                         QStringLiteral("\n") + readResource(QStringLiteral(":/shell/desktop-bridge.js")) +
                         QStringLiteral("\n})();"));
    return script;
}

std::unique_ptr<QSettings> windowMemory()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QString::fromUtf8(build::applicationId), QStringLiteral("window"));
}

} // namespace

MainWindow::MainWindow(QWebEngineProfile *profile, const StartOptions &options, QWidget *parent)
    : QMainWindow(parent), m_devPageServer(build::devPageServer)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QString::fromUtf8(build::productName));
    buildMenu();

    m_view = new QWebEngineView(this);
    m_page = new GuardedPage(profile, UrlOpener(options.urlOpener), m_devPageServer, m_view);
    if (!options.consoleLog.isEmpty())
        m_page->setConsoleLog(options.consoleLog);
    m_page->settings()->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
    // The program's own scheme counts as local content; its pages reach the
    // backend, and the page policy's connect-src says which one.
    m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    m_page->scripts().insert(bridgeScript());
    m_view->setPage(m_page);
    setCentralWidget(m_view);
    connect(m_page, &QWebEnginePage::printRequested, this, &MainWindow::printPage);
    connect(m_view, &QWebEngineView::printFinished, this, [this](bool) { m_printer.reset(); });

    const int menuHeight = menuBar()->sizeHint().height();
    resize(logicalWidth, logicalHeight + menuHeight);
    setMinimumSize(minimumLogicalWidth, minimumLogicalHeight + menuHeight);
    if (const QScreen *screen = this->screen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

MainWindow::~MainWindow() = default;

void MainWindow::setCommandBridge(CommandBridge *bridge)
{
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("gxBridge"), bridge);
    m_page->setWebChannel(m_channel, QWebEngineScript::MainWorld);
}

void MainWindow::buildMenu()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction *exit = file->addAction(QStringLiteral("E&xit"));
    exit->setObjectName(QStringLiteral("exit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu *view = menuBar()->addMenu(QStringLiteral("&View"));
    QAction *reload = view->addAction(QStringLiteral("&Reload page"));
    reload->setObjectName(QStringLiteral("reload"));
    reload->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    reload->setShortcutContext(Qt::WindowShortcut);
    connect(reload, &QAction::triggered, this, &MainWindow::reloadPage);

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction *about = help->addAction(QStringLiteral("&About ") + QString::fromUtf8(build::productName));
    about->setObjectName(QStringLiteral("about"));
    connect(about, &QAction::triggered, this, &MainWindow::showAbout);
}

void MainWindow::loadStartPage()
{
    if (m_devPageServer)
        m_page->load(QUrl(QStringLiteral("http://localhost:5173/")));
    else
        m_page->load(
            QUrl(QStringLiteral("%1://%2/index.html").arg(QLatin1String(appScheme), QLatin1String(appHost))));
}

void MainWindow::reloadPage()
{
    m_page->triggerAction(QWebEnginePage::Reload);
}

void MainWindow::printPage()
{
    if (m_printer)
        return; // one print at a time
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    const QPointer<MainWindow> self(this);
    m_page->runJavaScript(
        requestedPageScript(), QWebEngineScript::ApplicationWorld, [self](const QVariant &answer) {
            if (!self || !self->m_printer)
                return;
            self->m_printer->setPageLayout(pageLayoutFor(requestedPageFromJson(answer.toString())));
            auto *dialog = new QPrintDialog(self->m_printer.get(), self);
            dialog->setObjectName(QStringLiteral("print-dialog"));
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            auto accepted = std::make_shared<bool>(false);
            connect(dialog, &QDialog::finished, self,
                    [accepted](int result) { *accepted = result == QDialog::Accepted; });
            // The printer outlives the dialog that shows it; printing then owns it until printFinished.
            connect(dialog, &QObject::destroyed, self, [self, accepted] {
                if (!self || !self->m_printer)
                    return;
                if (*accepted)
                    self->m_view->print(self->m_printer.get());
                else
                    self->m_printer.reset();
            });
            dialog->open();
        });
}

void MainWindow::showAbout()
{
    if (m_about) {
        m_about->raise();
        return;
    }
    const QString product = QString::fromUtf8(build::productName);
    const AboutFacts facts{product, QString::fromUtf8(build::version),
                           QString::fromUtf8(build::applicationId),
                           pagePolicyFor(QString::fromUtf8(build::backendOrigin))};
    m_about = new QMessageBox(QMessageBox::Information, QStringLiteral("About ") + product, aboutText(facts),
                              QMessageBox::Ok, this);
    m_about->setObjectName(QStringLiteral("about-box"));
    m_about->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal: the menu and the page stay usable while it is open.
    m_about->setWindowModality(Qt::NonModal);
    m_about->show();
}

void MainWindow::bringForward()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void MainWindow::restoreRememberedGeometry()
{
    const QByteArray geometry = windowMemory()->value(QStringLiteral("geometry")).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
}

void MainWindow::fitToScreen()
{
    if (isMaximized())
        return;
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    const qreal ratio = screen->devicePixelRatio();
    const QSize outer = frameGeometry().size() * ratio;
    const QSize workArea = screen->availableGeometry().size() * ratio;
    const std::optional<QSize> inner = fittedInnerSize(outer, workArea);
    if (!inner)
        return;
    resize(*inner / ratio);
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    const std::unique_ptr<QSettings> memory = windowMemory();
    memory->setValue(QStringLiteral("geometry"), saveGeometry());
    memory->sync();
    if (m_about)
        m_about->close();
    event->accept();
    emit closed();
}

} // namespace gx
