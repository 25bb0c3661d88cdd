#include "session/TrustedSessionStore.h"

#include <cmath>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include "session/EmailAddress.h"

namespace gx {

namespace {

const QString cannotKeep = QStringLiteral("That sign-in cannot be kept on this PC.");

} // namespace

qint64 SystemClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

TrustedSessionStore::TrustedSessionStore(CredentialStore &store, const Clock &clock)
    : m_store(store), m_clock(clock)
{
}

TrustedSessionStore::Found TrustedSessionStore::readRecord(Record &record)
{
    const std::optional<QByteArray> secret = m_store.read();
    if (!secret)
        return Found::Nothing;
    if (secret->size() > longestRecordBytes)
        return Found::Unusable;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*secret, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return Found::Unusable;
    const QJsonObject object = document.object();
    const QJsonValue email = object.value(QLatin1String("email"));
    const QJsonValue token = object.value(QLatin1String("refreshToken"));
    const QJsonValue since = object.value(QLatin1String("trustedSinceMs"));
    if (!email.isString() || !token.isString() || !since.isDouble())
        return Found::Unusable;
    // Whole milliseconds only, and within what a JSON number holds exactly.
    const double sinceMs = since.toDouble();
    if (sinceMs < 0 || sinceMs > 9007199254740991.0 || std::floor(sinceMs) != sinceMs)
        return Found::Unusable;
    record.signIn.email = email.toString();
    record.signIn.refreshToken = token.toString();
    record.trustedSinceMs = since.toInteger(static_cast<qint64>(sinceMs));
    if (!isKeepableEmail(record.signIn.email) || normalEmail(record.signIn.email) != record.signIn.email)
        return Found::Unusable;
    if (!isKeepableRefreshToken(record.signIn.refreshToken))
        return Found::Unusable;
    const qint64 age = m_clock.nowMs() - record.trustedSinceMs;
    if (age < 0 || age >= trustWindowMs)
        return Found::Unusable;
    return Found::Usable;
}

std::optional<KeptSignIn> TrustedSessionStore::load()
{
    Record record;
    switch (readRecord(record)) {
    case Found::Nothing:
        return std::nullopt;
    case Found::Unusable:
        m_store.remove();
        return std::nullopt;
    case Found::Usable:
        return record.signIn;
    }
    return std::nullopt;
}

Result<Done> TrustedSessionStore::save(const QString &email, const QString &refreshToken, bool fresh)
{
    Record current;
    const bool haveUsable = readRecord(current) == Found::Usable;

    const QString normal = normalEmail(email);
    if (!isKeepableEmail(normal) || !isKeepableRefreshToken(refreshToken))
        return Result<Done>::failure(cannotKeep);

    qint64 trustedSinceMs = m_clock.nowMs();
    if (!fresh) {
        if (!haveUsable || current.signIn.email != normal)
            return Result<Done>::failure(QStringLiteral("This PC is not set to stay signed in."));
        trustedSinceMs = current.trustedSinceMs;
    }
    if (trustedSinceMs < 0)
        return Result<Done>::failure(QStringLiteral("The sign-in could not be kept."));

    // QJsonObject writes its keys in sorted order, which is the record's order.
    const QJsonObject record{
        {QStringLiteral("email"), normal},
        {QStringLiteral("refreshToken"), refreshToken},
        {QStringLiteral("trustedSinceMs"), QJsonValue(trustedSinceMs)},
    };
    const QByteArray text = QJsonDocument(record).toJson(QJsonDocument::Compact);
    if (text.isEmpty())
        return Result<Done>::failure(QStringLiteral("The sign-in could not be kept."));
    if (text.size() > longestRecordBytes)
        return Result<Done>::failure(QStringLiteral("The sign-in is too long to keep on this PC."));
    if (!m_store.write(text))
        return Result<Done>::failure(QStringLiteral("Windows could not keep the sign-in on this PC."));
    return Result<Done>::success({});
}

Result<Done> TrustedSessionStore::clear()
{
    switch (m_store.remove()) {
    case CredentialStore::RemoveOutcome::Removed:
    case CredentialStore::RemoveOutcome::NothingThere:
        return Result<Done>::success({});
    case CredentialStore::RemoveOutcome::Failed:
        break;
    }
    return Result<Done>::failure(
        QStringLiteral("Windows could not remove the kept sign-in. Remove it in Credential Manager."));
}

} // namespace gx
