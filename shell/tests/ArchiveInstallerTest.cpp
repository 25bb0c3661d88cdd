// The installer on real folders: a release unpacked with tar and started as
// a real process, with the one-copy hand-over played by the test.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "update/ArchiveInstaller.h"

namespace {

// Every file under `folder` with its content, to compare a folder before and after.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files.insert(QDir(folder).relativeFilePath(path), file.readAll());
    }
    return files;
}

void writeFile(const QString &path, const QByteArray &content, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    file.close();
    if (executable)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class ArchiveInstallerTest final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void failuresLeaveTheFolderAsItWas_data();
    void failuresLeaveTheFolderAsItWas();
    void aGoodReleaseReplacesTheFolderAndEndsOnlyOnceTheNewCopyHoldsTheLock();

private:
    QString makeArchive(const QMap<QString, QByteArray> &files, const QString &name);
    gx::ProgramHandover handover();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_app;
    QStringList m_events;
};

QString ArchiveInstallerTest::makeArchive(const QMap<QString, QByteArray> &files, const QString &name)
{
    const QString folder = m_dir->filePath(name + "-content");
    for (auto it = files.begin(); it != files.end(); ++it)
        writeFile(folder + "/" + it.key(), it.value(), it.key() == "gantrex");
    const QString archive = m_dir->filePath(name + ".tar.gz");
    QProcess tar;
    tar.start("tar", {"-czf", archive, "-C", folder, "."});
    tar.waitForFinished();
    return archive;
}

gx::ProgramHandover ArchiveInstallerTest::handover()
{
    const QString holderFile = m_dir->filePath("holder");
    return gx::ProgramHandover{
        [this] { m_events << "let go"; },
        [this] { m_events << "take back"; },
        [holderFile] {
            QFile file(holderFile);
            return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : qint64(0);
        },
        [this] { m_events << "end"; },
    };
}

void ArchiveInstallerTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_app = m_dir->filePath("app");
    writeFile(m_app + "/gantrex", "old version", true);
    writeFile(m_app + "/" + gx::ArchiveInstaller::markerName, "marker");
    writeFile(m_app + "/lib/data.bin", "old data");
    m_events.clear();
}

void ArchiveInstallerTest::failuresLeaveTheFolderAsItWas_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("cannot unpack") << "the update could not be unpacked";
    QTest::newRow("no program inside") << "the update holds no program";
    QTest::newRow("folder without the marker") << "is not the app's own folder, so it is not replaced";
    QTest::newRow("rename refused") << "the program folder could not be moved aside";
    QTest::newRow("new program cannot start")
        << "the new version did not start, so the previous one was put back";
    QTest::newRow("new program never takes over")
        << "the new version did not start, so the previous one was put back";
}

void ArchiveInstallerTest::failuresLeaveTheFolderAsItWas()
{
    QFETCH(QString, failure);
    const QString tag = QTest::currentDataTag();
    const QByteArray marker = "marker";
    QString archive;
    if (tag == "cannot unpack") {
        archive = m_dir->filePath("garbage.tar.gz");
        writeFile(archive, "this is not a tar file");
    } else if (tag == "no program inside") {
        archive = makeArchive({{gx::ArchiveInstaller::markerName, marker}}, "empty");
    } else if (tag == "new program cannot start") {
        archive = makeArchive(
            {{"gantrex", "#!/bin/sh\nexit 1\n"}, {gx::ArchiveInstaller::markerName, marker}}, "failing");
    } else if (tag == "new program never takes over") {
        archive = makeArchive(
            {{"gantrex", "#!/bin/sh\nexec sleep 30\n"}, {gx::ArchiveInstaller::markerName, marker}},
            "silent");
    } else {
        archive =
            makeArchive({{"gantrex", "#!/bin/sh\necho $$ >\"" + m_dir->filePath("holder").toUtf8() + "\"\n"},
                         {gx::ArchiveInstaller::markerName, marker}},
                        "good");
    }
    if (tag == "folder without the marker")
        QVERIFY(QFile::remove(m_app + "/" + gx::ArchiveInstaller::markerName));
    const QMap<QString, QByteArray> before = snapshot(m_app);
    const QStringList siblingsBefore = QDir(m_dir->path()).entryList({"app*"}, QDir::Dirs);

    const auto refuseRename = [](const QString &, const QString &) { return false; };
    gx::ArchiveInstaller installer(
        m_app, "gantrex", handover(), 1000,
        tag == "rename refused" ? refuseRename : std::function<bool(const QString &, const QString &)>());
    gx::Result<gx::Done> outcome = installer.install(archive);
    if (outcome.ok()) {
        std::optional<gx::Result<gx::Done>> started;
        installer.startNewCopy([&started](const gx::Result<gx::Done> &result) { started = result; });
        QVERIFY(QTest::qWaitFor([&] { return started.has_value(); }, 10000));
        outcome = *started;
        QCOMPARE(m_events, (QStringList{"let go", "take back"}));
    } else {
        QVERIFY(m_events.isEmpty());
    }
    QVERIFY(!outcome.ok());
    QVERIFY2(outcome.error().contains(failure), qPrintable(outcome.error()));
    QVERIFY(installer.folderIntact());
    QCOMPARE(snapshot(m_app), before);
    QCOMPARE(QDir(m_dir->path()).entryList({"app*"}, QDir::Dirs), siblingsBefore);
}

void ArchiveInstallerTest::aGoodReleaseReplacesTheFolderAndEndsOnlyOnceTheNewCopyHoldsTheLock()
{
    // The new copy takes the lock a moment after it starts, as a real start does.
    const QByteArray program =
        "#!/bin/sh\nsleep 0.3\necho $$ >\"" + m_dir->filePath("holder").toUtf8() + "\"\nexec sleep 5\n";
    const QString archive = makeArchive(
        {{"gantrex", program}, {gx::ArchiveInstaller::markerName, "marker"}, {"lib/data.bin", "new data"}},
        "good");
    gx::ArchiveInstaller installer(m_app, "gantrex", handover());
    QVERIFY(installer.install(archive).ok());
    std::optional<gx::Result<gx::Done>> started;
    installer.startNewCopy([&started](const gx::Result<gx::Done> &result) { started = result; });
    QVERIFY(QTest::qWaitFor([&] { return started.has_value(); }, 10000));
    QVERIFY2(started->ok(), qPrintable(started->error()));
    QCOMPARE(m_events, (QStringList{"let go", "end"}));
    QCOMPARE(snapshot(m_app).value("gantrex"), program);
    QCOMPARE(snapshot(m_app).value("lib/data.bin"), QByteArray("new data"));
    QCOMPARE(snapshot(m_dir->filePath("app.old")).value("gantrex"), QByteArray("old version"));
    QVERIFY(!QDir(m_app + ".new").exists());
}

QTEST_GUILESS_MAIN(ArchiveInstallerTest)

#include "ArchiveInstallerTest.moc"
