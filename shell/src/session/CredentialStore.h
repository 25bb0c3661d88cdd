#pragma once

#include <optional>

#include <QByteArray>

namespace gx {

// The system's protected per-user store, holding one secret for the kept sign-in.
class CredentialStore
{
public:
    enum class RemoveOutcome
    {
        Removed,
        NothingThere,
        Failed
    };

    virtual ~CredentialStore() = default;
    // Nothing when there is no secret or it cannot be read.
    virtual std::optional<QByteArray> read() = 0;
    // Creates or replaces the secret; false when the store refuses.
    virtual bool write(const QByteArray &secret) = 0;
    virtual RemoveOutcome remove() = 0;
};

class Clock
{
public:
    virtual ~Clock() = default;
    // Milliseconds since 1970-01-01 UTC.
    virtual qint64 nowMs() const = 0;
};

class SystemClock final : public Clock
{
public:
    qint64 nowMs() const override;
};

} // namespace gx
