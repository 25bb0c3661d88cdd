// The update loop against a loopback update server, with releases signed
// here by the minisign program and installed into a throwaway folder.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "update/ArchiveInstaller.h"
#include "update/UpdateLoop.h"

namespace {

// Serves /latest.json and /app.tar.gz; a truncated download announces more
// bytes than it sends.
class UpdateServer final : public QObject
{
public:
    QByteArray latest;
    QByteArray archive;
    bool truncate = false;
    int requests = 0;

    UpdateServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    ++requests;
                    const bool wantsArchive = request.startsWith("GET /app.tar.gz");
                    const QByteArray body = wantsArchive ? archive : latest;
                    const QByteArray sent = wantsArchive && truncate ? body.left(body.size() / 2) : body;
                    // Sent by the event loop in pieces (no flush), as a real
                    // server's bytes arrive, so the test's own sending is no pause.
                    socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n");
                    socket->write(sent);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

class ScriptedPrompt final : public gx::UpdatePrompt
{
public:
    bool installNow = false;
    QStringList questions;
    QStringList warnings;

    void askToInstall(const QString &question, std::function<void(bool)> answer) override
    {
        questions << question;
        answer(installNow);
    }
    void showNotInstalled(const QString &text) override { warnings << text; }
    void showProgress(const QString &) override {}
};

} // namespace

class UpdateLoopTest final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sameVersionIsNotAnUpdate();
    void laterSuppressesTheQuestionForThatVersionOnly();
    void refusedDownloadsChangeNothingAndAskAgain_data();
    void refusedDownloadsChangeNothingAndAskAgain();
    void goodReleaseInstallsAndRestarts();
    void theEventLoopKeepsRunningWhileALargeReleaseInstalls();

private:
    bool runMinisign(const QStringList &arguments);
    QByteArray makeArchive(const QString &marker, qint64 paddingBytes = 0);
    void makeLoop(qint64 largestDownloadBytes);
    QString sign(const QByteArray &data, const QString &comment, const QString &keyName = "release");
    void publish(const QString &version, const QString &signature);
    bool waitForPasses(int count);
    QByteArray installedProgram() const;

    QTemporaryDir m_dir;
    QString m_publicKey;
    QByteArray m_archive;
    std::unique_ptr<UpdateServer> m_server;
    std::unique_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<gx::ArchiveInstaller> m_installer;
    std::unique_ptr<gx::UpdateLoop> m_loop;
    std::unique_ptr<QSignalSpy> m_passes;
    QStringList m_handovers;
};

bool UpdateLoopTest::runMinisign(const QStringList &arguments)
{
    QProcess minisign;
    minisign.start("minisign", arguments);
    return minisign.waitForFinished(20000) && minisign.exitCode() == 0;
}

// A release whose program says `marker` and, once started, takes the
// test's stand-in for the one-copy lock; `paddingBytes` of random data make
// it large.
QByteArray UpdateLoopTest::makeArchive(const QString &marker, qint64 paddingBytes)
{
    const QString folder = m_dir.filePath("release");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QFile program(folder + "/gantrex");
    program.open(QIODevice::WriteOnly);
    program.write("#!/bin/sh\n# " + marker.toUtf8() + "\necho $$ >\"" + m_dir.filePath("holder").toUtf8() +
                  "\"\n");
    program.close();
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile folderMarker(folder + "/" + gx::ArchiveInstaller::markerName);
    folderMarker.open(QIODevice::WriteOnly);
    folderMarker.close();
    QStringList entries{"gantrex", gx::ArchiveInstaller::markerName};
    if (paddingBytes > 0) {
        QProcess random;
        random.start("head", {"-c", QString::number(paddingBytes), "/dev/urandom"});
        random.waitForFinished(60000);
        QFile padding(folder + "/padding.bin");
        padding.open(QIODevice::WriteOnly);
        padding.write(random.readAllStandardOutput());
        padding.close();
        entries << "padding.bin";
    }
    QFile::remove(m_dir.filePath("app.tar.gz"));
    QProcess tar;
    tar.start("tar", QStringList{"-czf", m_dir.filePath("app.tar.gz"), "-C", folder} + entries);
    tar.waitForFinished(120000);
    QFile archive(m_dir.filePath("app.tar.gz"));
    archive.open(QIODevice::ReadOnly);
    return archive.readAll();
}

QString UpdateLoopTest::sign(const QByteArray &data, const QString &comment, const QString &keyName)
{
    QFile file(m_dir.filePath("payload"));
    file.open(QIODevice::WriteOnly);
    file.write(data);
    file.close();
    if (!runMinisign({"-S", "-s", m_dir.filePath(keyName + ".key"), "-m", m_dir.filePath("payload"), "-x",
                      m_dir.filePath("payload.sig"), "-t", comment}))
        return QString();
    QFile signature(m_dir.filePath("payload.sig"));
    signature.open(QIODevice::ReadOnly);
    return QString::fromLatin1(signature.readAll().toBase64());
}

void UpdateLoopTest::publish(const QString &version, const QString &signature)
{
    m_server->latest =
        QStringLiteral(R"({"version":"%1","notes":"Fixes","pub_date":"2026-12-01T00:00:00Z",)"
                       R"("platforms":{"linux-x86_64":{"url":"%2/app.tar.gz","signature":"%3"},)"
                       R"("windows-x86_64":{"url":"%2/setup.exe","signature":"x"}}})")
            .arg(version, m_server->base(), signature)
            .toUtf8();
}

bool UpdateLoopTest::waitForPasses(int count)
{
    return QTest::qWaitFor([&] { return m_passes->count() >= count; }, 15000);
}

QByteArray UpdateLoopTest::installedProgram() const
{
    QFile program(m_dir.filePath("app/gantrex"));
    return program.open(QIODevice::ReadOnly) ? program.readAll() : QByteArray();
}

void UpdateLoopTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(runMinisign(
        {"-G", "-W", "-f", "-p", m_dir.filePath("release.pub"), "-s", m_dir.filePath("release.key")}));
    QVERIFY(runMinisign(
        {"-G", "-W", "-f", "-p", m_dir.filePath("other.pub"), "-s", m_dir.filePath("other.key")}));
    QFile key(m_dir.filePath("release.pub"));
    QVERIFY(key.open(QIODevice::ReadOnly));
    m_publicKey = QString::fromLatin1(key.readAll().toBase64());
    m_archive = makeArchive("new version");
}

void UpdateLoopTest::init()
{
    const QString app = m_dir.filePath("app");
    QDir(app).removeRecursively();
    QDir(app + ".old").removeRecursively();
    QDir().mkpath(app);
    QFile program(app + "/gantrex");
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.write("old version");
    program.close();
    QFile folderMarker(app + "/" + gx::ArchiveInstaller::markerName);
    QVERIFY(folderMarker.open(QIODevice::WriteOnly));
    folderMarker.close();
    QFile::remove(m_dir.filePath("holder"));

    m_server = std::make_unique<UpdateServer>();
    m_server->archive = m_archive;
    m_prompt = std::make_unique<ScriptedPrompt>();
    m_handovers.clear();
    const QString holder = m_dir.filePath("holder");
    m_installer = std::make_unique<gx::ArchiveInstaller>(
        app, "gantrex",
        gx::ProgramHandover{[this] { m_handovers << "let go"; }, [this] { m_handovers << "take back"; },
                            [holder] {
                                QFile file(holder);
                                return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong()
                                                                      : qint64(0);
                            },
                            [this] { m_handovers << "end"; }});
    makeLoop(gx::UpdateSettings().largestDownloadBytes);
}

void UpdateLoopTest::makeLoop(qint64 largestDownloadBytes)
{
    m_loop.reset();
    gx::UpdateSettings settings;
    settings.largestDownloadBytes = largestDownloadBytes;
    settings.endpoint = QUrl(m_server->base() + "/latest.json");
    settings.publicKey = m_publicKey;
    settings.currentVersion = "0.1.196";
    settings.platform = "linux-x86_64";
    settings.firstDelayMs = 10;
    settings.intervalMs = 100;
    settings.allowLoopbackHttp = true;
    m_loop = std::make_unique<gx::UpdateLoop>(settings, *m_prompt, *m_installer);
    m_passes = std::make_unique<QSignalSpy>(m_loop.get(), &gx::UpdateLoop::passFinished);
}

void UpdateLoopTest::cleanup()
{
    m_loop.reset();
    m_passes.reset();
}

void UpdateLoopTest::sameVersionIsNotAnUpdate()
{
    publish("0.1.196", sign(m_archive, "version:0.1.196"));
    m_loop->start();
    QVERIFY(waitForPasses(2));
    QVERIFY(m_server->requests >= 2);
    QVERIFY(m_prompt->questions.isEmpty());
    publish("0.1.195", sign(m_archive, "version:0.1.195"));
    QVERIFY(waitForPasses(4));
    QVERIFY(m_prompt->questions.isEmpty());
}

void UpdateLoopTest::laterSuppressesTheQuestionForThatVersionOnly()
{
    publish("1.2.0", sign(m_archive, "version:1.2.0"));
    m_loop->start();
    QVERIFY(waitForPasses(3));
    QCOMPARE(
        m_prompt->questions,
        QStringList{QString::fromUtf8(
            "A new version of the office app is ready (0.1.196 → 1.2.0).\n\nUpdate now? The app closes, "
            "installs the update and opens again (about 1 minute).\nSave what you are typing first. Later = "
            "you are asked again when you next open the app.")});
    publish("1.3.0", sign(m_archive, "version:1.3.0"));
    const int passes = m_passes->count();
    QVERIFY(waitForPasses(passes + 2));
    QCOMPARE(m_prompt->questions.size(), 2);
    QVERIFY(m_prompt->questions[1].contains(QString::fromUtf8("0.1.196 → 1.3.0")));
    QCOMPARE(installedProgram(), QByteArray("old version"));
}

void UpdateLoopTest::refusedDownloadsChangeNothingAndAskAgain_data()
{
    QTest::addColumn<QString>("why");
    QTest::newRow("bad signature") << "the signature does not match the download";
    QTest::newRow("signed for another version") << "the signature was not made for version 0.2.0";
    QTest::newRow("signed with another key") << "the update was signed with another key";
    QTest::newRow("truncated download") << "";
    QTest::newRow("larger than allowed") << "the update is larger than 0 MB";
}

void UpdateLoopTest::refusedDownloadsChangeNothingAndAskAgain()
{
    QFETCH(QString, why);
    const QString tag = QTest::currentDataTag();
    QString signature = sign(m_archive, "version:0.2.0");
    if (tag == "bad signature")
        signature = sign(m_archive + "tampered", "version:0.2.0");
    else if (tag == "signed for another version")
        signature = sign(m_archive, "version:0.1.999");
    else if (tag == "signed with another key")
        signature = sign(m_archive, "version:0.2.0", "other");
    m_server->truncate = tag == "truncated download";
    if (tag == "larger than allowed")
        makeLoop(m_archive.size() - 1);
    publish("0.2.0", signature);
    m_prompt->installNow = true;
    m_loop->start();
    QVERIFY(QTest::qWaitFor([&] { return m_prompt->warnings.size() >= 2; }, 15000));
    // Asked again after each failure.
    QCOMPARE(m_prompt->questions.size(), m_prompt->warnings.size());
    const QString warning = m_prompt->warnings.first();
    QVERIFY2(warning.startsWith("The update could not be installed, nothing was changed.\n\n"),
             qPrintable(warning));
    QVERIFY(warning.endsWith(".\n\nThe app keeps working. It tries again later."));
    if (!why.isEmpty())
        QVERIFY2(warning.contains("\n\n" + why + ".\n\n"), qPrintable(warning));
    QCOMPARE(installedProgram(), QByteArray("old version"));
    QVERIFY(!QDir(m_dir.filePath("app.old")).exists());
    QVERIFY(!QDir(m_dir.filePath("app.new")).exists());
    QVERIFY(m_handovers.isEmpty());
}

void UpdateLoopTest::goodReleaseInstallsAndRestarts()
{
    publish("0.2.0", sign(m_archive, "gantrex version:0.2.0"));
    m_prompt->installNow = true;
    m_loop->start();
    QVERIFY(QTest::qWaitFor([&] { return m_handovers.contains("end"); }, 15000));
    QCOMPARE(m_handovers, (QStringList{"let go", "end"}));
    QVERIFY(installedProgram().contains("# new version"));
    QFile previous(m_dir.filePath("app.old/gantrex"));
    QVERIFY(previous.open(QIODevice::ReadOnly));
    QCOMPARE(previous.readAll(), QByteArray("old version"));
    QVERIFY(m_prompt->warnings.isEmpty());
    // A program that is still running after an install keeps checking.
    const int passes = m_passes->count();
    QVERIFY(waitForPasses(passes + 2));
}

void UpdateLoopTest::theEventLoopKeepsRunningWhileALargeReleaseInstalls()
{
    const QByteArray large = makeArchive("large version", 80LL * 1024 * 1024);
    m_server->archive = large;
    publish("0.2.0", sign(large, "gantrex version:0.2.0"));
    m_prompt->installNow = true;
    // A timer that should fire every 10 ms: the longest gap is how long the
    // window would have stood still.
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestGap = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - last);
        last = now;
    });
    clock.start();
    tick.start(10);
    m_loop->start();
    QVERIFY(QTest::qWaitFor([&] { return m_handovers.contains("end") || !m_prompt->warnings.isEmpty(); },
                            120000));
    QVERIFY2(m_prompt->warnings.isEmpty(), qPrintable(m_prompt->warnings.join("; ")));
    QVERIFY(QFile::exists(m_dir.filePath("app/padding.bin")));
    qInfo("longest stand-still while an 80 MB release installed: %lld ms", longestGap);
    QVERIFY2(longestGap < 1500, qPrintable(QString::number(longestGap)));
}

QTEST_GUILESS_MAIN(UpdateLoopTest)

#include "UpdateLoopTest.moc"
