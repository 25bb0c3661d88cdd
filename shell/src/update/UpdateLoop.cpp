/*
 * Looks for a newer release at intervals, asks the user, downloads the archive and has it verified
 * and installed. One pass runs from check() through onReleaseDescription(), ask(), download() and
 * onDownload() to onInstalled(), each step started by the callback of the one before. A pass that
 * stops early, succeeds or fails ends in endPass(), which alone arms the next one. Network and
 * prompts stay on the UI thread; only verifyAndInstall() runs on a worker, and its result is
 * queued back. m_asked holds the version last offered, so the same one is not offered at each
 * pass.
 */
#include "update/UpdateLoop.h"

#include <iostream>

#include <QCoreApplication>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryFile>

#include "update/ReleaseDescription.h"
#include "update/SemanticVersion.h"

namespace gx {

namespace {

// Counts the time without any transferred bytes, not the whole download, so a slow but steady
// transfer is not cut off.
constexpr int transferTimeoutMs = 120'000;
constexpr int askedLockWaitMs = 1000;

QNetworkRequest requestFor(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    // Redirects may only stay on https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

// An empty string means success. Transport errors come first, as they may have no status at all;
// then only 200 passes, since another status without a Qt error need not carry the wanted body.
QString replyFailure(QNetworkReply *reply)
{
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200)
        return QStringLiteral("the update server answered %1").arg(status);
    return QString();
}

} // namespace

QString updateQuestion(const QString &currentVersion, const QString &newVersion)
{
    return QStringLiteral("A new version of the office app is ready (") + currentVersion +
           QStringLiteral(" → ") + newVersion +
           QStringLiteral(
               ").\n\nUpdate now? The app closes, installs the update and opens again (about 1 "
               "minute).\nSave what you are typing first. Later = you are asked again when you next "
               "open the app.");
}

// The text supplies the full stop after the description, so error messages passed in end without
// one.
QString updateBrokeFolderText(const QString &description)
{
    return QStringLiteral("The update could not be installed, and the app's folder could not be put back as "
                          "it was.\n\n") +
           description + QStringLiteral(".\n\nInstall the app again from its package.");
}

namespace {

// Worker thread: only verified bytes reach the disk, in a temporary file
// that the installer unpacks.
Result<Done> verifyAndInstall(const QByteArray &archive, const QString &signature, const QString &publicKey,
                              const QString &newVersion, UpdateInstaller &installer)
{
    // The order matters: key, signature and version name are all checked before the archive is
    // written or the installer hears of it.
    const Result<MinisignPublicKey> key = MinisignPublicKey::fromSetting(publicKey);
    if (!key.ok())
        return Result<Done>::failure(key.error());
    const Result<QString> verified = verifyMinisign(archive, signature, key.value());
    if (!verified.ok())
        return Result<Done>::failure(verified.error());
    // A valid signature proves who signed, not which release it is. An older signed archive
    // offered under a newer number stops here.
    if (!trustedCommentNamesVersion(verified.value(), newVersion))
        return Result<Done>::failure(QStringLiteral("the signature was not made for version ") + newVersion);
    // The file is deleted when this function returns, so install() must be done with it by then.
    // It is flushed first because the installer's tar reads it by name, outside this object's
    // buffer.
    QTemporaryFile file;
    if (!file.open() || file.write(archive) != archive.size() || !file.flush())
        return Result<Done>::failure(QStringLiteral("the download could not be stored: ") +
                                     file.errorString());
    return installer.install(file.fileName());
}

} // namespace

QString updateNotInstalledText(const QString &description)
{
    return QStringLiteral("The update could not be installed, nothing was changed.\n\n") + description +
           QStringLiteral(".\n\nThe app keeps working. It tries again later.");
}

UpdateLoop::UpdateLoop(UpdateSettings settings, UpdatePrompt &prompt, UpdateInstaller &installer,
                       QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_prompt(prompt), m_installer(installer)
{
    // Single shot, so passes cannot overlap, however long a question stays open or a download
    // takes.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &UpdateLoop::check);
}

void UpdateLoop::start()
{
    m_timer.start(m_settings.firstDelayMs);
}

bool UpdateLoop::addressAllowed(const QUrl &url) const
{
    if (url.scheme() == QLatin1String("https") && !url.host().isEmpty())
        return true;
    return m_settings.allowLoopbackHttp && url.scheme() == QLatin1String("http") &&
           url.host() == QLatin1String("127.0.0.1");
}

void UpdateLoop::logCheckError(const QString &description)
{
    std::cerr << "update check: " << description.toStdString() << '\n' << std::flush;
}

// A path that finished a pass without coming here would leave the timer stopped and end the
// checks. The timer is armed before the signal, so receivers already find the next pass scheduled.
void UpdateLoop::endPass()
{
    m_timer.start(m_settings.intervalMs);
    emit passFinished();
}

void UpdateLoop::check()
{
    if (!addressAllowed(m_settings.endpoint)) {
        logCheckError(QStringLiteral("the update address is not an https address"));
        endPass();
        return;
    }
    QNetworkReply *reply = m_network.get(requestFor(m_settings.endpoint));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // Deletion waits for the event loop, so the reply can still be read in the call below.
        reply->deleteLater();
        onReleaseDescription(reply);
    });
}

void UpdateLoop::onReleaseDescription(QNetworkReply *reply)
{
    const QString failure = replyFailure(reply);
    if (!failure.isEmpty()) {
        logCheckError(failure);
        endPass();
        return;
    }
    const Result<ReleaseDescription> release =
        ReleaseDescription::parse(reply->readAll(), m_settings.platform);
    if (!release.ok()) {
        logCheckError(release.error());
        endPass();
        return;
    }
    const std::optional<SemanticVersion> offered = SemanticVersion::parse(release.value().version);
    const std::optional<SemanticVersion> running = SemanticVersion::parse(m_settings.currentVersion);
    if (!offered || !running) {
        logCheckError(QStringLiteral("the version ") + release.value().version +
                      QStringLiteral(" is not valid"));
        endPass();
        return;
    }
    // An equal or older offer ends the pass silently: with 0.2.0 running, 0.2.0 compares as 0 and
    // 0.1.9 as -1.
    if (compareVersions(*offered, *running) <= 0) {
        endPass();
        return;
    }

    const QString newVersion = release.value().version;
    // Waits one second at most, so the UI thread cannot hang on the lock; failing that, the pass
    // is given up and the next one tries again.
    if (!m_askedMutex.tryLock(askedLockWaitMs)) {
        logCheckError(QStringLiteral("lock"));
        endPass();
        return;
    }
    // Stored before the user answers, so "Later" keeps this version quiet until the program
    // restarts or another version is offered. The texts are compared as they stand: "0.2.0" and
    // "v0.2.0" count as different.
    const bool alreadyAsked = m_asked == newVersion;
    if (!alreadyAsked)
        m_asked = newVersion;
    m_askedMutex.unlock();
    if (alreadyAsked) {
        endPass();
        return;
    }
    ask(newVersion, updateQuestion(m_settings.currentVersion, newVersion), release.value().url,
        release.value().signature);
}

void UpdateLoop::ask(const QString &newVersion, const QString &question, const QUrl &url,
                     const QString &signature)
{
    // The pass stays open until the answer arrives; no timer runs meanwhile.
    m_prompt.askToInstall(question, [this, newVersion, url, signature](bool installNow) {
        if (!installNow) {
            endPass();
            return;
        }
        download(newVersion, url, signature);
    });
}

void UpdateLoop::download(const QString &newVersion, const QUrl &url, const QString &signature)
{
    // This address comes from the release description, not from the settings, so it needs its own
    // check.
    if (!addressAllowed(url)) {
        installFailed(QStringLiteral("the download address is not an https address"));
        return;
    }
    QNetworkReply *reply = m_network.get(requestFor(url));
    const qint64 largest = m_settings.largestDownloadBytes;
    m_prompt.showProgress(QStringLiteral("Downloading the update…"));
    // Taken in as it arrives: one read of a large finished download holds
    // the UI thread for seconds.
    auto received = std::make_shared<QByteArray>();
    connect(reply, &QNetworkReply::readyRead, this, [reply, received, largest] {
        // A missing length reads as 0 and reserves nothing. The announced size is used only before
        // the first bytes and only within the limit, so a false header cannot claim a huge buffer.
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (received->capacity() == 0 && announced > 0 && announced <= largest)
            received->reserve(announced);
        received->append(reply->readAll());
        // Catches a server that announced no size or too small a one. The mark is set before
        // abort(), because abort() leads to finished, where onDownload() looks for it.
        if (received->size() > largest) {
            reply->setProperty("gxTooBig", true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply, largest](qint64 done, qint64 total) {
        // Stops as soon as the announced total is too large, without waiting for that many bytes.
        // An unknown total is -1 and passes both tests by; otherwise 50 of 200 bytes shows 50 *
        // 100 / 200 = 25 %.
        if (total > largest) {
            reply->setProperty("gxTooBig", true);
            reply->abort();
            return;
        }
        if (total > 0)
            m_prompt.showProgress(QStringLiteral("Downloading the update… %1 %").arg(done * 100 / total));
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, received, newVersion, signature] {
        reply->deleteLater();
        onDownload(reply, *received, newVersion, signature);
    });
}

void UpdateLoop::onDownload(QNetworkReply *reply, const QByteArray &archive, const QString &newVersion,
                            const QString &signature)
{
    // Asked before replyFailure(), since an aborted reply also carries an error, whose text would
    // hide the real reason. The limit is shown in whole MB: 209,715,200 bytes give 200.
    if (reply->property("gxTooBig").toBool()) {
        installFailed(QStringLiteral("the update is larger than %1 MB")
                          .arg(m_settings.largestDownloadBytes / (1024 * 1024)));
        return;
    }
    const QString failure = replyFailure(reply);
    if (!failure.isEmpty()) {
        installFailed(failure);
        return;
    }
    m_prompt.showProgress(QStringLiteral("Checking and installing the update…"));
    // Verifying and unpacking take seconds for a large release: never on the UI thread.
    const QString publicKey = m_settings.publicKey;
    UpdateInstaller &installer = m_installer;
    const QPointer<UpdateLoop> self(this);
    // The job owns copies of its inputs but refers to the installer, which must outlive it. The
    // loop may be destroyed meanwhile, so the result is posted to the application object, and
    // `self` is tested there, on the UI thread, not on the worker.
    m_worker.start([self, archive, publicKey, newVersion, signature, &installer] {
        const Result<Done> installed = verifyAndInstall(archive, signature, publicKey, newVersion, installer);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, installed] {
                if (self)
                    self->onInstalled(installed);
            },
            Qt::QueuedConnection);
    });
}

void UpdateLoop::onInstalled(const Result<Done> &installed)
{
    if (!installed.ok()) {
        installFailed(installed.error());
        return;
    }
    m_prompt.showProgress(QStringLiteral("Starting the new version…"));
    // Called back on the UI thread, whose event loop drives the installer's polling timer. The
    // loop may be gone by the time the new copy has started or failed, hence the guarded pointer.
    m_installer.startNewCopy([self = QPointer<UpdateLoop>(this)](const Result<Done> &started) {
        if (!self)
            return;
        if (!started.ok()) {
            self->installFailed(started.error());
            return;
        }
        // The program is on its way out; should it stay, the checks go on.
        self->m_prompt.showProgress(QString());
        self->endPass();
    });
}

void UpdateLoop::installFailed(const QString &description)
{
    // Forgetting the version lets the next pass offer it again, as the failure text promises. If
    // the lock is not free in time the version stays remembered, but the user is still told and
    // the pass still ends.
    if (m_askedMutex.tryLock(askedLockWaitMs)) {
        m_asked.reset();
        m_askedMutex.unlock();
    }
    m_prompt.showProgress(QString());
    // folderIntact() is read after the installer has finished its attempt to undo, so it decides
    // whether "nothing was changed" is true or the app has to be installed again.
    m_prompt.showNotInstalled(m_installer.folderIntact() ? updateNotInstalledText(description)
                                                         : updateBrokeFolderText(description));
    endPass();
}

} // namespace gx
