#include "session/KeychainCredentialStore.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <qt6keychain/keychain.h>

#include "app/Stopping.h"

namespace gx {

namespace {

const QString userName = QStringLiteral("trusted-session");
// Long enough to type a keyring password into the system's unlock prompt.
constexpr std::chrono::milliseconds storeAnswerLimit{60'000};

struct JobOutcome
{
    QKeychain::Error error = QKeychain::OtherError;
    QByteArray data;
};

// Runs one keychain job to its end. The job lives on the UI thread (its
// D-Bus replies arrive there); a worker thread waits for the outcome.
JobOutcome runJob(const std::function<QKeychain::Job *()> &makeJob)
{
    auto finish = [](QKeychain::Job *job) {
        JobOutcome outcome;
        outcome.error = job->error();
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(job))
            outcome.data = read->textData().toUtf8();
        return outcome;
    };
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        QKeychain::Job *job = makeJob();
        QEventLoop loop;
        QObject::connect(job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
        job->start();
        loop.exec();
        const JobOutcome outcome = finish(job);
        job->deleteLater();
        return outcome;
    }
    // The outcome is shared, so a job that ends after the worker gave up
    // (a locked keyring nobody unlocks, or a program that is stopping)
    // writes into something that still exists.
    struct Shared
    {
        std::mutex mutex;
        std::optional<JobOutcome> outcome;
    };
    auto shared = std::make_shared<Shared>();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [shared, makeJob, finish] {
            QKeychain::Job *job = makeJob();
            QObject::connect(job, &QKeychain::Job::finished, job, [shared, finish, job] {
                const std::lock_guard lock(shared->mutex);
                shared->outcome = finish(job);
                job->deleteLater();
            });
            job->start();
        },
        Qt::QueuedConnection);
    const bool answered = waitUntil(
        [&shared] {
            const std::lock_guard lock(shared->mutex);
            return shared->outcome.has_value();
        },
        storeAnswerLimit);
    if (!answered)
        return JobOutcome{};
    const std::lock_guard lock(shared->mutex);
    return *shared->outcome;
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(const QString &applicationId)
    : m_service(applicationId + QStringLiteral(".trusted-session"))
{
}

std::optional<QByteArray> KeychainCredentialStore::read()
{
    const JobOutcome outcome = runJob([this] {
        auto *job = new QKeychain::ReadPasswordJob(m_service);
        job->setAutoDelete(false);
        job->setKey(userName);
        return job;
    });
    if (outcome.error != QKeychain::NoError)
        return std::nullopt;
    return outcome.data;
}

bool KeychainCredentialStore::write(const QByteArray &secret)
{
    const JobOutcome outcome = runJob([this, secret] {
        auto *job = new QKeychain::WritePasswordJob(m_service);
        job->setAutoDelete(false);
        job->setKey(userName);
        job->setTextData(QString::fromUtf8(secret));
        return job;
    });
    return outcome.error == QKeychain::NoError;
}

CredentialStore::RemoveOutcome KeychainCredentialStore::remove()
{
    const JobOutcome outcome = runJob([this] {
        auto *job = new QKeychain::DeletePasswordJob(m_service);
        job->setAutoDelete(false);
        job->setKey(userName);
        return job;
    });
    switch (outcome.error) {
    case QKeychain::NoError:
        return RemoveOutcome::Removed;
    case QKeychain::EntryNotFound:
        return RemoveOutcome::NothingThere;
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:
        return RemoveOutcome::Failed;
    }
    return RemoveOutcome::Failed;
}

} // namespace gx
