#include "update/UpdateLoop.h"

#include <iostream>

#include <QNetworkReply>
#include <QTemporaryFile>

#include "update/ReleaseDescription.h"
#include "update/SemanticVersion.h"

namespace gx {

namespace {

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

QString updateNotInstalledText(const QString &description)
{
    return QStringLiteral("The update could not be installed, nothing was changed.\n\n") + description +
           QStringLiteral(".\n\nThe app keeps working. It tries again later.");
}

UpdateLoop::UpdateLoop(UpdateSettings settings, UpdatePrompt &prompt, UpdateInstaller &installer,
                       QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_prompt(prompt), m_installer(installer)
{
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
    if (compareVersions(*offered, *running) <= 0) {
        endPass();
        return;
    }

    const QString newVersion = release.value().version;
    if (!m_askedMutex.tryLock(askedLockWaitMs)) {
        logCheckError(QStringLiteral("lock"));
        endPass();
        return;
    }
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
    if (!addressAllowed(url)) {
        installFailed(QStringLiteral("the download address is not an https address"));
        return;
    }
    QNetworkReply *reply = m_network.get(requestFor(url));
    connect(reply, &QNetworkReply::finished, this, [this, reply, newVersion, signature] {
        reply->deleteLater();
        onDownload(reply, newVersion, signature);
    });
}

void UpdateLoop::onDownload(QNetworkReply *reply, const QString &newVersion, const QString &signature)
{
    const QString failure = replyFailure(reply);
    if (!failure.isEmpty()) {
        installFailed(failure);
        return;
    }
    const QByteArray archive = reply->readAll();
    const Result<MinisignPublicKey> key = MinisignPublicKey::fromSetting(m_settings.publicKey);
    if (!key.ok()) {
        installFailed(key.error());
        return;
    }
    const Result<QString> verified = verifyMinisign(archive, signature, key.value());
    if (!verified.ok()) {
        installFailed(verified.error());
        return;
    }
    if (!trustedCommentNamesVersion(verified.value(), newVersion)) {
        installFailed(QStringLiteral("the signature was not made for version ") + newVersion);
        return;
    }
    // Only verified bytes reach the disk, and only in a temporary file.
    QTemporaryFile file;
    if (!file.open() || file.write(archive) != archive.size() || !file.flush()) {
        installFailed(QStringLiteral("the download could not be stored: ") + file.errorString());
        return;
    }
    const Result<Done> installed = m_installer.install(file.fileName());
    if (!installed.ok()) {
        installFailed(installed.error());
        return;
    }
    emit passFinished();
}

void UpdateLoop::installFailed(const QString &description)
{
    if (m_askedMutex.tryLock(askedLockWaitMs)) {
        m_asked.reset();
        m_askedMutex.unlock();
    }
    m_prompt.showNotInstalled(updateNotInstalledText(description));
    endPass();
}

} // namespace gx
