#pragma once

#include <QString>

#include "session/CredentialStore.h"

namespace gx {

// The system's credential store through QtKeychain: the Windows Credential
// Manager on Windows, the Secret Service on Linux. Safe to call from worker
// threads: the store's jobs run on the UI thread while the caller waits.
class KeychainCredentialStore final : public CredentialStore
{
public:
    explicit KeychainCredentialStore(const QString &applicationId);

    std::optional<QByteArray> read() override;
    bool write(const QByteArray &secret) override;
    RemoveOutcome remove() override;

private:
    QString m_service;
};

} // namespace gx
