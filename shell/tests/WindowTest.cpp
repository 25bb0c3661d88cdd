// The real window, offscreen: the fixture pages of tests/pages served by the
// program's scheme, the real command bridge and menu.
#include <atomic>
#include <thread>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "app/AppScheme.h"
#include "app/CommandBridge.h"
#include "app/DesktopCommands.h"
#include "app/GuardedPage.h"
#include "app/MainWindow.h"
#include "app/NavigationRules.h"
#include "app/PagePolicy.h"
#include "files/BinaryFileSaves.h"
#include "files/QtSavePlaceDialog.h"
#include "pdf/PdfSaver.h"
#include "session/TrustedSessionStore.h"

namespace {

const QString testBackendOrigin = QStringLiteral("http://127.0.0.1:6123");

class MemoryStore final : public gx::CredentialStore
{
public:
    std::optional<QByteArray> secret;
    std::optional<QByteArray> read() override { return secret; }
    bool write(const QByteArray &value) override
    {
        secret = value;
        return true;
    }
    RemoveOutcome remove() override
    {
        const bool had = secret.has_value();
        secret.reset();
        return had ? RemoveOutcome::Removed : RemoveOutcome::NothingThere;
    }
};

// Answers the save dialog with a place the test chose.
class AnsweringDialog final : public gx::SavePlaceDialog
{
public:
    std::optional<QUrl> answer;
    std::optional<QUrl> ask(const gx::FileKind &, const QString &) override { return answer; }
};

// Serves the foreign fixture from http://127.0.0.1:<port>/, a page the program does not serve.
class ForeignSite final : public QObject
{
public:
    ForeignSite()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    const QByteArray request = socket->readAll();
                    const bool script = request.startsWith("GET /foreign.js");
                    QFile file(QStringLiteral(GX_TEST_PAGES) + (script ? "/foreign.js" : "/foreign.html"));
                    file.open(QIODevice::ReadOnly);
                    const QByteArray body =
                        script ? file.readAll()
                               : QByteArray("<!doctype html><script src=\"/foreign.js\"></script>");
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " +
                                  QByteArray(script ? "text/javascript" : "text/html") +
                                  "\r\nConnection: close\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort())); }

private:
    QTcpServer m_server;
};

} // namespace

class WindowTest final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pageSeesTheBridgeAndACommandAnswers();
    void onlyThePagesScriptFilesRun();
    void unknownCommandIsRefused();
    void outsideNavigationIsRefused();
    void newWindowRequestsOpenOnlySafeAddressesInTheBrowser();
    void ctrlRReloadsThePage();
    void pageOfAnotherOriginIsRefusedBeforeCommandCode();
    void aboutBoxNamesTheBuildAndLeavesTheWindowUsable();
    void windowStartsAtItsSizeAndKeepsItsMinimum();
    void bringForwardRestoresAMinimizedWindow();
    void windowMemoryKeepsSizePlaceAndMaximized();
    void saveTextFileWritesExactlyTheBytesSent();
    void saveFileInPartsWritesTheBytesSent();
    void savePdfPrintsTheCurrentPage();
    void savePdfToAPlaceThatCannotBeWrittenGivesItsSentence();
    void servedPolicyIsTheOneMadeFromTheBackendOrigin();
    void pagePrintRequestOpensThePrintDialogWithTheDocumentsPaper();
    void savePdfUsesThePaperAndMarginsTheDocumentAsksFor();
    void aBareNameOverAnExistingFileAsksBeforeReplacing();

private:
    QStringList consoleLines() const;
    bool waitForConsole(const QString &line, int timeoutMs = 10000) const;
    QString runJavaScript(const QString &code);

    QTemporaryDir m_dir;
    QWebEngineProfile *m_profile = nullptr;
    gx::MainWindow *m_window = nullptr;
    MemoryStore m_store;
    std::shared_ptr<AnsweringDialog> m_dialog = std::make_shared<AnsweringDialog>();
    gx::SystemClock m_clock;
    QString m_consolePath;
    QString m_openedPath;
};

QStringList WindowTest::consoleLines() const
{
    QFile file(m_consolePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool WindowTest::waitForConsole(const QString &line, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return consoleLines().contains(line); }, timeoutMs);
}

QString WindowTest::runJavaScript(const QString &code)
{
    QString answer;
    bool done = false;
    m_window->page()->runJavaScript(code, [&](const QVariant &value) {
        answer = value.toString();
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 5000))
        return QStringLiteral("(no answer)");
    return answer;
}

void WindowTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_consolePath = m_dir.filePath("console.log");
    m_openedPath = m_dir.filePath("opened.txt");
    const QString opener = m_dir.filePath("opener.sh");
    QFile script(opener);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + m_openedPath.toUtf8() + "'\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    m_profile = new QWebEngineProfile(this);
    m_profile->installUrlSchemeHandler(
        gx::appScheme, new gx::AppSchemeHandler(QStringLiteral(GX_TEST_PAGES),
                                                gx::pagePolicyFor(testBackendOrigin), m_profile));
    gx::StartOptions options;
    options.consoleLog = m_consolePath;
    options.urlOpener = opener;
    m_window = new gx::MainWindow(m_profile, options);
    gx::DesktopServices services;
    services.trustedSessions = std::make_shared<gx::TrustedSessionStore>(m_store, m_clock);
    services.savePlaceDialog = m_dialog;
    services.pdfSaver = std::make_shared<gx::PdfSaver>(m_window->page(), *m_dialog);
    services.fileSaves = std::make_shared<gx::BinaryFileSaves>();
    m_window->setCommandBridge(
        new gx::CommandBridge(m_window->page(), gx::desktopCommands(services), false, m_window));
    m_window->loadStartPage();
    m_window->show();
    QVERIFY(waitForConsole("loaded gantrex://localhost/index.html"));
}

void WindowTest::cleanupTestCase()
{
    delete m_window;
    delete m_profile;
}

void WindowTest::pageSeesTheBridgeAndACommandAnswers()
{
    QVERIFY(waitForConsole("bridge object function"));
    runJavaScript(
        R"(runCommand("trusted_session_save", {email: " Owner@Example.test ", refreshToken: "tok.en_1-abc", fresh: true}))");
    QVERIFY(waitForConsole("answer trusted_session_save null"));
    runJavaScript(R"(runCommand("trusted_session_load", {}))");
    QVERIFY(waitForConsole(
        R"(answer trusted_session_load {"email":"owner@example.test","refreshToken":"tok.en_1-abc"})"));
    runJavaScript(
        R"(runCommand("trusted_session_save", {email: "office@example.test", refreshToken: "tok.en_1-abc", fresh: false}))");
    QVERIFY(waitForConsole("refused trusted_session_save This PC is not set to stay signed in."));
    runJavaScript(R"(runCommand("trusted_session_clear"))");
    QVERIFY(waitForConsole("answer trusted_session_clear null"));
    QVERIFY(!m_store.secret);
}

void WindowTest::onlyThePagesScriptFilesRun()
{
    QVERIFY(waitForConsole("eval refused"));
    QVERIFY(!consoleLines().contains("inline script ran"));
    QVERIFY(!consoleLines().contains("added script ran"));
    QVERIFY(!consoleLines().contains("eval ran"));
    QVERIFY(waitForConsole("fetch elsewhere failed"));
    const QStringList lines = consoleLines();
    QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QString &line) {
        return line.startsWith("Refused to connect to 'https://example.com/'");
    }));
}

void WindowTest::unknownCommandIsRefused()
{
    runJavaScript(R"(runCommand("run_program", {path: "/bin/sh"}))");
    QVERIFY(waitForConsole("refused run_program The office app cannot do that here."));
}

void WindowTest::outsideNavigationIsRefused()
{
    runJavaScript("document.getElementById('outside').click()");
    runJavaScript("location.href = 'https://example.org/'");
    QTest::qWait(500);
    QCOMPARE(m_window->page()->url(), QUrl("gantrex://localhost/index.html"));
    QCOMPARE(runJavaScript("document.title"), QString("Window fixture"));
}

void WindowTest::newWindowRequestsOpenOnlySafeAddressesInTheBrowser()
{
    runJavaScript("document.getElementById('new-window-http').click()");
    runJavaScript("document.getElementById('new-window').click()");
    runJavaScript("window.open('https://user:pw@example.com/'); window.open('https://10.0.0.1/');");
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(m_openedPath); }, 5000));
    QTest::qWait(500);
    QFile opened(m_openedPath);
    QVERIFY(opened.open(QIODevice::ReadOnly));
    QCOMPARE(opened.readAll(), QByteArray("https://www.example.com/help?topic=hours\n"));
    const QWidgetList windows = QApplication::topLevelWidgets();
    QCOMPARE(std::count_if(windows.begin(), windows.end(),
                           [](QWidget *w) { return qobject_cast<QMainWindow *>(w) != nullptr; }),
             1);
    QCOMPARE(m_window->page()->url(), QUrl("gantrex://localhost/index.html"));
}

void WindowTest::ctrlRReloadsThePage()
{
    runJavaScript("window.beforeReload = true");
    QSignalSpy loads(m_window->page(), &QWebEnginePage::loadFinished);
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QTest::keyClick(m_window->view()->focusProxy() ? m_window->view()->focusProxy() : m_window, Qt::Key_R,
                    Qt::ControlModifier);
    QVERIFY(loads.wait(10000));
    QCOMPARE(runJavaScript("String(window.beforeReload)"), QString("undefined"));
}

void WindowTest::pageOfAnotherOriginIsRefusedBeforeCommandCode()
{
    ForeignSite site;
    m_window->page()->setExtraAllowedOrigin(site.url());
    m_window->page()->load(site.url());
    QVERIFY(waitForConsole("foreign bridge object"));
    QVERIFY(waitForConsole("foreign refused The office app cannot do that here."));
    QVERIFY(!m_store.secret);
    m_window->page()->setExtraAllowedOrigin(QUrl());
    QSignalSpy loads(m_window->page(), &QWebEnginePage::loadFinished);
    m_window->loadStartPage();
    QVERIFY(loads.wait(10000));
}

void WindowTest::aboutBoxNamesTheBuildAndLeavesTheWindowUsable()
{
    m_window->findChild<QAction *>("about")->trigger();
    auto *box = m_window->findChild<QMessageBox *>("about-box");
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowTitle(), QString("About Gantrex"));
    QVERIFY(box->text().startsWith("Gantrex\nVersion "));
    QVERIFY(!box->isModal());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    box->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(m_window->findChild<QMessageBox *>("about-box") == nullptr);
}

void WindowTest::windowStartsAtItsSizeAndKeepsItsMinimum()
{
    QCOMPARE(m_window->view()->width(), gx::MainWindow::logicalWidth);
    QCOMPARE(m_window->view()->height(), gx::MainWindow::logicalHeight);
    m_window->resize(400, 300);
    QCOMPARE(m_window->view()->width(), gx::MainWindow::minimumLogicalWidth);
    QCOMPARE(m_window->view()->height(), gx::MainWindow::minimumLogicalHeight);
}

void WindowTest::bringForwardRestoresAMinimizedWindow()
{
    m_window->showMinimized();
    QTRY_VERIFY(m_window->isMinimized());
    m_window->bringForward();
    QTRY_VERIFY(!m_window->isMinimized());
    QVERIFY(m_window->isVisible());
}

void WindowTest::windowMemoryKeepsSizePlaceAndMaximized()
{
    gx::StartOptions options;
    {
        gx::MainWindow first(m_profile, options);
        first.show();
        first.setGeometry(40, 50, 1000, 700);
        QTRY_COMPARE(first.geometry().size(), QSize(1000, 700));
        first.close();
    }
    {
        gx::MainWindow second(m_profile, options);
        second.restoreRememberedGeometry();
        QCOMPARE(second.geometry().size(), QSize(1000, 700));
        QCOMPARE(second.geometry().topLeft(), QPoint(40, 50));
        second.showMaximized();
        QTRY_VERIFY(second.isMaximized());
        second.close();
    }
    gx::MainWindow third(m_profile, options);
    third.restoreRememberedGeometry();
    third.show();
    QTRY_VERIFY(third.isMaximized());
    third.close();
}

void WindowTest::saveTextFileWritesExactlyTheBytesSent()
{
    const QString path = m_dir.filePath("hours.csv");
    m_dialog->answer = QUrl::fromLocalFile(m_dir.filePath("hours"));
    runJavaScript(R"(runCommand("save_text_file", {suggestedName: "Hours: May", kind: "csv",
                     contents: "\uFEFFName,Hours\r\n\u00C9lise,7.5\r\n"}))");
    QVERIFY(waitForConsole(QStringLiteral(R"(answer save_text_file {"path":"%1","saved":true})").arg(path)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("\xEF\xBB\xBFName,Hours\r\n\xC3\x89lise,7.5\r\n"));
}

void WindowTest::saveFileInPartsWritesTheBytesSent()
{
    const QString path = m_dir.filePath("company.zip");
    m_dialog->answer = QUrl::fromLocalFile(path);
    runJavaScript(R"((async () => {
        const started = await window.gxDesktop.invoke("save_file_start", {suggestedName: "Company", kind: "zip"});
        await window.gxDesktop.invoke("save_file_write", {handle: started.handle, data: btoa("PK\x03\x04")});
        await window.gxDesktop.invoke("save_file_write", {handle: started.handle, data: btoa("\xff\x00end")});
        const done = await window.gxDesktop.invoke("save_file_finish", {handle: started.handle, keep: true});
        console.log("answer save_file " + JSON.stringify(done));
    })())");
    QVERIFY(waitForConsole(QStringLiteral(R"(answer save_file {"path":"%1","saved":true})").arg(path)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray::fromHex("504b0304ff00656e64"));
}

void WindowTest::savePdfPrintsTheCurrentPage()
{
    const QString path = m_dir.filePath("Invoice INV-1001.PDF");
    m_dialog->answer = QUrl::fromLocalFile(path);
    runJavaScript(R"(runCommand("save_pdf", {suggestedName: "Invoice INV-1001"}))");
    QVERIFY(waitForConsole(QStringLiteral(R"(answer save_pdf {"path":"%1","saved":true})").arg(path), 60000));
    QFile pdf(path);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.read(5) == "%PDF-");
    // The suite turns it into a picture to look at.
    const QString keep = qEnvironmentVariable("GX_SHOTS_DIR");
    if (!keep.isEmpty()) {
        QFile::remove(keep + "/page.pdf");
        QVERIFY(QFile::copy(path, keep + "/page.pdf"));
    }
}

void WindowTest::savePdfToAPlaceThatCannotBeWrittenGivesItsSentence()
{
    m_dialog->answer = QUrl::fromLocalFile(m_dir.filePath("console.log/inside.pdf"));
    runJavaScript(R"(runCommand("save_pdf", {suggestedName: "x"}))");
    QVERIFY(
        waitForConsole("refused save_pdf Windows could not write the PDF. Check that the file is not open in "
                       "another program.",
                       60000));
    m_dialog->answer = std::nullopt;
    runJavaScript(R"(runCommand("save_pdf", {suggestedName: "x"}))");
    QVERIFY(waitForConsole(R"(answer save_pdf {"path":null,"saved":false})"));
}

void WindowTest::servedPolicyIsTheOneMadeFromTheBackendOrigin()
{
    const QString served =
        runJavaScript("document.querySelector('meta[http-equiv=\"Content-Security-Policy\"]').content");
    QCOMPARE(served, gx::pagePolicyFor(testBackendOrigin));
    QVERIFY(served.contains("connect-src 'self' http://127.0.0.1:6123;"));
}

void WindowTest::pagePrintRequestOpensThePrintDialogWithTheDocumentsPaper()
{
    const auto printDialog = [this] { return m_window->findChild<QPrintDialog *>("print-dialog"); };
    runJavaScript("window.print()");
    QTRY_VERIFY_WITH_TIMEOUT(printDialog() && printDialog()->isVisible(), 10000);
    // The fixture asks for nothing: Letter with 1 cm margins.
    const QPageLayout layout = printDialog()->printer()->pageLayout();
    QCOMPARE(layout.pageSize().id(), QPageSize::Letter);
    QCOMPARE(layout.margins(QPageLayout::Millimeter), QMarginsF(10, 10, 10, 10));
    printDialog()->reject();
    QTRY_VERIFY(printDialog() == nullptr);
    // Closing the dialog ends that print: the next request opens one again.
    runJavaScript("window.print()");
    QTRY_VERIFY_WITH_TIMEOUT(printDialog() && printDialog()->isVisible(), 10000);
    printDialog()->reject();
    QTRY_VERIFY(printDialog() == nullptr);
}

void WindowTest::savePdfUsesThePaperAndMarginsTheDocumentAsksFor()
{
    QSignalSpy loads(m_window->page(), &QWebEnginePage::loadFinished);
    m_window->page()->load(QUrl("gantrex://localhost/paper.html"));
    QVERIFY(loads.wait(10000));
    QVERIFY(waitForConsole("loaded gantrex://localhost/paper.html"));
    const QString path = m_dir.filePath("paper.pdf");
    m_dialog->answer = QUrl::fromLocalFile(path);
    runJavaScript(R"(runCommand("save_pdf", {suggestedName: "paper"}))");
    QVERIFY(waitForConsole(QStringLiteral(R"(answer save_pdf {"path":"%1","saved":true})").arg(path), 60000));
    // The suite reads its paper size and margins with pdfinfo and pdftotext.
    const QString keep = qEnvironmentVariable("GX_SHOTS_DIR");
    if (!keep.isEmpty()) {
        QFile::remove(keep + "/paper.pdf");
        QVERIFY(QFile::copy(path, keep + "/paper.pdf"));
    }
    m_window->loadStartPage();
    QVERIFY(loads.wait(10000));
}

void WindowTest::aBareNameOverAnExistingFileAsksBeforeReplacing()
{
    QTemporaryDir folder;
    QFile existing(folder.filePath("payroll.csv"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    existing.close();

    // The dialog runs in its own event loop, so the steps are driven by a
    // timer: type a bare name, answer the replace question with No, close.
    QString question;
    int step = 0;
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (step == 0 && dialog && dialog->isVisible()) {
            dialog->setDirectory(folder.path());
            dialog->findChild<QLineEdit *>("fileNameEdit")->setText("payroll");
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            step = 1;
        } else if (step == 1 && box) {
            question = box->text();
            QMetaObject::invokeMethod(box->button(QMessageBox::No), "click", Qt::QueuedConnection);
            step = 2;
        } else if (step == 2 && dialog) {
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
            step = 3;
        }
    });
    driver.start(100);

    gx::QtSavePlaceDialog saveDialog(m_window);
    std::optional<std::optional<QUrl>> chosen;
    std::atomic<bool> answered{false};
    std::thread worker([&] {
        chosen = saveDialog.ask(gx::FileKind::csv(), "Hours.csv");
        answered = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(answered.load(), 20000);
    worker.join();
    QVERIFY2(question.contains("payroll.csv"), qPrintable(question));
    QVERIFY(!chosen->has_value());
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("kept"));
}

int main(int argc, char **argv)
{
    gx::registerAppScheme();
    QApplication app(argc, argv);
    WindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WindowTest.moc"
