#pragma once

#include <optional>

#include <QMutex>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include "update/MinisignVerifier.h"
#include "update/UpdatePrompt.h"

class QNetworkReply;

namespace gx {

struct UpdateSettings
{
    QUrl endpoint;
    QString publicKey;
    QString currentVersion;
    QString platform;
    int firstDelayMs = 8000;
    int intervalMs = 21'600'000;
    // Test builds only: plain http to 127.0.0.1, for a loopback update server.
    bool allowLoopbackHttp = false;
    // A download announcing or sending more is refused.
    qint64 largestDownloadBytes = 256LL * 1024 * 1024;
};

// Checks for a newer release a few seconds after start and then six hours
// after each pass; asks once per version and run; downloads, verifies the
// signature and hands the release to the installer. Runs on the UI thread
// without ever blocking it: the waits are timers, the boxes answer later, and
// verifying and unpacking a download run on a worker of their own.
class UpdateLoop final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateLoop)

public:
    UpdateLoop(UpdateSettings settings, UpdatePrompt &prompt, UpdateInstaller &installer,
               QObject *parent = nullptr);
    void start();

signals:
    // After every pass, whatever its outcome (tests wait for it).
    void passFinished();

private:
    void check();
    void onReleaseDescription(QNetworkReply *reply);
    void ask(const QString &newVersion, const QString &question, const QUrl &url, const QString &signature);
    void download(const QString &newVersion, const QUrl &url, const QString &signature);
    void onDownload(QNetworkReply *reply, const QByteArray &archive, const QString &newVersion,
                    const QString &signature);
    void onInstalled(const Result<Done> &installed);
    void installFailed(const QString &description);
    void logCheckError(const QString &description);
    void endPass();
    bool addressAllowed(const QUrl &url) const;

    UpdateSettings m_settings;
    UpdatePrompt &m_prompt;
    UpdateInstaller &m_installer;
    QNetworkAccessManager m_network;
    QThreadPool m_worker;
    QTimer m_timer;
    QMutex m_askedMutex;
    std::optional<QString> m_asked;
};

} // namespace gx
