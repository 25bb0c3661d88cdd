// The office page's sign-in screen in the real window, against a running
// local backend and the real credential store (a Secret Service in the
// desktop suite): keep a sign-in, reload, and come back signed in.
#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "app/AppScheme.h"
#include "app/CommandBridge.h"
#include "app/DesktopCommands.h"
#include "app/GuardedPage.h"
#include "app/MainWindow.h"
#include "app/NavigationRules.h"
#include "session/KeychainCredentialStore.h"
#include "session/TrustedSessionStore.h"

class SignInTest final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void keptSignInResumesAfterAReload();

private:
    QVariant evaluate(const QString &code);
    // What the page shows and logged, for a failure message.
    QString pageReport();
    bool waitForText(const QString &selector, const QString &text, int timeoutMs = 20000);

    QWebEngineProfile *m_profile = nullptr;
    gx::MainWindow *m_window = nullptr;
    std::unique_ptr<gx::KeychainCredentialStore> m_store;
    gx::SystemClock m_clock;
    QTemporaryDir m_consoleDir;
};

QVariant SignInTest::evaluate(const QString &code)
{
    // The answer may come after the wait gave up: it lands in shared state,
    // never in this frame's variables.
    struct Answer
    {
        bool done = false;
        QVariant value;
    };
    const auto answer = std::make_shared<Answer>();
    m_window->page()->runJavaScript(code, [answer](const QVariant &value) {
        answer->value = value;
        answer->done = true;
    });
    QElapsedTimer timer;
    timer.start();
    if (!QTest::qWaitFor([&] { return answer->done; }, 5000)) {
        qWarning("no answer from the page within 5 s to: %s", qPrintable(code.left(80)));
        return QVariant();
    }
    if (timer.elapsed() > 1000)
        qWarning("the page took %lld ms to answer: %s", timer.elapsed(), qPrintable(code.left(80)));
    return answer->value;
}

bool SignInTest::waitForText(const QString &selector, const QString &text, int timeoutMs)
{
    const QString code =
        QStringLiteral("(document.querySelector(%1) || {}).textContent || ''")
            .arg(QString::fromUtf8(QJsonDocument(QJsonArray{selector}).toJson(QJsonDocument::Compact))
                     .mid(1)
                     .chopped(1));
    return QTest::qWaitFor([&] { return evaluate(code).toString().contains(text); }, timeoutMs);
}

QString SignInTest::pageReport()
{
    QFile console(m_consoleDir.filePath("console.log"));
    console.open(QIODevice::ReadOnly);
    return QStringLiteral("page shows: ") +
           evaluate("document.body ? document.body.innerText : ''").toString() +
           QStringLiteral("\nconsole: ") + QString::fromUtf8(console.readAll());
}

void SignInTest::initTestCase()
{
    const QString pageDir = qEnvironmentVariable("GX_SIGNIN_PAGE_DIR");
    const QString backend = qEnvironmentVariable("GX_SIGNIN_BACKEND");
    QVERIFY2(!pageDir.isEmpty() && !backend.isEmpty(), "GX_SIGNIN_PAGE_DIR and GX_SIGNIN_BACKEND are needed");
    const QString policy =
        QStringLiteral(
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: "
            "blob: %1; font-src 'self'; connect-src 'self' %1; frame-src 'none'; object-src 'none'; "
            "base-uri 'none'; form-action 'self'")
            .arg(backend);
    m_profile = new QWebEngineProfile(this);
    m_profile->installUrlSchemeHandler(gx::appScheme, new gx::AppSchemeHandler(pageDir, policy, m_profile));
    gx::StartOptions options;
    options.consoleLog = m_consoleDir.filePath("console.log");
    m_window = new gx::MainWindow(m_profile, options);
    m_store = std::make_unique<gx::KeychainCredentialStore>(QStringLiteral("ca.gantrex.office.test"));
    gx::DesktopServices services;
    services.trustedSessions = std::make_shared<gx::TrustedSessionStore>(*m_store, m_clock);
    m_window->setCommandBridge(
        new gx::CommandBridge(m_window->page(), gx::desktopCommands(services), false, m_window));
    m_window->loadStartPage();
    m_window->show();
}

void SignInTest::cleanupTestCase()
{
    delete m_window;
    delete m_profile;
}

void SignInTest::keptSignInResumesAfterAReload()
{
    QVERIFY2(waitForText(".auth-form .gx-field label", "Email"), qPrintable(pageReport()));
    QVERIFY2(waitForText(".auth-stay label", "Stay signed in on this PC for 30 days"),
             "the sign-in screen offers to keep the sign-in inside the program");
    const QString shots = qEnvironmentVariable("GX_SHOTS_DIR");
    if (!shots.isEmpty())
        m_window->grab().save(shots + "/sign-in.png");

    const QString password = qEnvironmentVariable("GX_SEED_PASSWORD", "gantrex-dev");
    // Types as a person would: the page listens to input events.
    const QString typeAndTick = QStringLiteral(
        "(function () {"
        "  function type(selector, value) {"
        "    const input = document.querySelector(selector);"
        "    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, \"value\").set.call(input, value);"
        "    input.dispatchEvent(new Event(\"input\", { bubbles: true }));"
        "  }"
        "  type(\"input[name=email]\", \" Owner@Example.test \");"
        "  type(\"input[name=password]\", %1);"
        "  document.querySelector(\".auth-stay input[type=checkbox]\").click();"
        "})()");
    evaluate(
        typeAndTick.arg(QString::fromUtf8(QJsonDocument(QJsonArray{password}).toJson(QJsonDocument::Compact))
                            .mid(1)
                            .chopped(1)));
    QTest::qWait(100);
    evaluate("document.querySelector('.auth-form button[type=submit]').click()");
    QVERIFY2(waitForText(".shell-company", "Alder Ridge Builders"), qPrintable(pageReport()));

    const std::optional<QByteArray> record = m_store->read();
    QVERIFY2(record, "the sign-in is kept in the credential store");
    QVERIFY2(record->startsWith("{\"email\":\"owner@example.test\",\"refreshToken\":\""),
             record->constData());

    // The first screen may still be drawing its cards on a busy machine: the
    // reload comes once the page answers promptly, as a person's would.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     QElapsedTimer asked;
                     asked.start();
                     return evaluate("document.readyState").toString() == "complete" && asked.elapsed() < 250;
                 },
                 60000),
             "the page never settled after signing in");
    // The reloaded page is a new document: its time origin differs. (Waiting
    // for the old page's company name to go can miss the moment when the new
    // page resumes the sign-in faster than the checks come.)
    const double loadedAt = evaluate("performance.timeOrigin").toDouble();
    m_window->reloadPage();
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     const QVariant origin = evaluate("performance.timeOrigin");
                     return origin.isValid() && origin.toDouble() != loadedAt;
                 },
                 60000),
             qPrintable(QStringLiteral("the page was not loaded again\n") + pageReport()));
    QVERIFY2(waitForText(".shell-company", "Alder Ridge Builders"), qPrintable(pageReport()));
    QCOMPARE(evaluate("document.querySelector('input[name=password]') === null").toBool(), true);
    if (!shots.isEmpty())
        m_window->grab().save(shots + "/resumed.png");
    const std::optional<QByteArray> renewed = m_store->read();
    QVERIFY(renewed);

    gx::TrustedSessionStore(*m_store, m_clock).clear();

    // The page lives within the program's policy: nothing it needs is refused.
    QFile console(m_consoleDir.filePath("console.log"));
    QVERIFY(console.open(QIODevice::ReadOnly));
    const QByteArray lines = console.readAll();
    QVERIFY2(!lines.contains("Content Security Policy"), lines.constData());
}

int main(int argc, char **argv)
{
    gx::registerAppScheme();
    QApplication app(argc, argv);
    SignInTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SignInTest.moc"
