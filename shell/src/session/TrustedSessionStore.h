#pragma once

#include <optional>

#include <QString>

#include "app/Result.h"
#include "session/CredentialStore.h"

namespace gx {

struct KeptSignIn
{
    QString email;
    QString refreshToken;
};

// The kept sign-in: one record in the credential store, usable for 30 days
// from the fresh sign-in that started it. Renewals replace the token but
// never move the start.
class TrustedSessionStore
{
public:
    static constexpr qint64 trustWindowMs = 2'592'000'000;
    static constexpr qsizetype longestRecordBytes = 2000;

    TrustedSessionStore(CredentialStore &store, const Clock &clock);

    std::optional<KeptSignIn> load();
    Result<Done> save(const QString &email, const QString &refreshToken, bool fresh);
    Result<Done> clear();

private:
    struct Record
    {
        KeptSignIn signIn;
        qint64 trustedSinceMs = 0;
    };
    enum class Found
    {
        Nothing,
        Unusable,
        Usable
    };
    Found readRecord(Record &record);

    CredentialStore &m_store;
    const Clock &m_clock;
};

} // namespace gx
