#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "session/TrustedSessionStore.h"

namespace {

// The credential store's contract in memory; the real store is exercised by
// the desktop suite against a Secret Service.
class MemoryStore final : public gx::CredentialStore
{
public:
    std::optional<QByteArray> secret;
    bool refuseWrites = false;
    bool refuseRemoves = false;
    int removes = 0;

    std::optional<QByteArray> read() override { return secret; }
    bool write(const QByteArray &value) override
    {
        if (refuseWrites)
            return false;
        secret = value;
        return true;
    }
    RemoveOutcome remove() override
    {
        ++removes;
        if (refuseRemoves)
            return RemoveOutcome::Failed;
        if (!secret)
            return RemoveOutcome::NothingThere;
        secret.reset();
        return RemoveOutcome::Removed;
    }
};

class ManualClock final : public gx::Clock
{
public:
    qint64 now = 1'765'000'000'000;
    qint64 nowMs() const override { return now; }
};

constexpr qint64 hourMs = 3'600'000;
constexpr qint64 dayMs = 24 * hourMs;
const QString token = QStringLiteral("v1.Refresh_token-abc");

class TrustedSessionStoreTest : public ::testing::Test
{
protected:
    MemoryStore store;
    ManualClock clock;
    gx::TrustedSessionStore sessions{store, clock};

    QJsonObject storedRecord() const { return QJsonDocument::fromJson(*store.secret).object(); }
};

TEST_F(TrustedSessionStoreTest, FreshSaveKeepsTheNormalFormAndLoadAnswersIt)
{
    ASSERT_TRUE(sessions.save(QStringLiteral("  Owner@Example.TEST \t"), token, true).ok());
    EXPECT_EQ(*store.secret,
              QByteArray(R"({"email":"owner@example.test","refreshToken":"v1.Refresh_token-abc",)"
                         R"("trustedSinceMs":1765000000000})"));
    const auto kept = sessions.load();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->email, "owner@example.test");
    EXPECT_EQ(kept->refreshToken, token);
}

TEST_F(TrustedSessionStoreTest, RenewalKeepsTheWindowStartSoThirtyDaysEndIt)
{
    ASSERT_TRUE(sessions.save("owner@example.test", token, true).ok());
    const qint64 start = clock.now;
    clock.now = start + 29 * dayMs;
    ASSERT_TRUE(sessions.save("OWNER@example.test", "renewed-token-1", false).ok());
    EXPECT_EQ(storedRecord().value("trustedSinceMs").toInteger(), start);

    clock.now = start + 30 * dayMs - hourMs;
    ASSERT_TRUE(sessions.load());
    EXPECT_EQ(sessions.load()->refreshToken, "renewed-token-1");

    clock.now = start + 30 * dayMs;
    EXPECT_FALSE(sessions.load());
    EXPECT_FALSE(store.secret) << "an expired record is deleted on load";
}

TEST_F(TrustedSessionStoreTest, RenewalNeedsAUsableRecordOfTheSameEmail)
{
    const QString notSet = QStringLiteral("This PC is not set to stay signed in.");
    EXPECT_EQ(sessions.save("owner@example.test", token, false).error(), notSet);

    ASSERT_TRUE(sessions.save("owner@example.test", token, true).ok());
    const QByteArray before = *store.secret;
    EXPECT_EQ(sessions.save("office@example.test", token, false).error(), notSet);
    EXPECT_EQ(*store.secret, before) << "a failed save leaves the record unchanged";

    clock.now += 30 * dayMs;
    EXPECT_EQ(sessions.save("owner@example.test", token, false).error(), notSet);

    clock.now += dayMs;
    ASSERT_TRUE(sessions.save("office@example.test", token, true).ok()) << "a fresh save always starts over";
    EXPECT_EQ(storedRecord().value("email").toString(), "office@example.test");
}

TEST_F(TrustedSessionStoreTest, RefusesEmailsAndTokensThatBreakTheirRules)
{
    const char *badEmails[] = {"a@b@example.test",       "owner@", "@example.test",
                               "own er@example.test",    "a@",     "ab",
                               "owner\x01@example.test", ""};
    for (const char *email : badEmails)
        EXPECT_EQ(sessions.save(QString::fromUtf8(email), token, true).error(),
                  "That sign-in cannot be kept on this PC.")
            << email;
    const QString badTokens[] = {"1234567",
                                 "abc+defgh",
                                 "abc/defgh",
                                 "abcdefgh=",
                                 "abc defgh",
                                 QString(1025, 'a'),
                                 QString::fromUtf8("abcdéfgh")};
    for (const QString &bad : badTokens)
        EXPECT_EQ(sessions.save("owner@example.test", bad, true).error(),
                  "That sign-in cannot be kept on this PC.")
            << bad.toStdString();
    EXPECT_FALSE(store.secret);
    EXPECT_TRUE(sessions.save("owner@example.test", "12345678", true).ok());
    EXPECT_TRUE(sessions.save("owner@example.test", QString(1024, 'a'), true).ok());
}

TEST_F(TrustedSessionStoreTest, RecordOverTwoThousandBytesIsNotKept)
{
    // 1024-character token plus an e-mail of 254 bytes stays small; a long
    // multi-byte e-mail pushes the record past the limit.
    const QString longEmail = QString(240, QChar(0x00E9)).left(120) + QStringLiteral("@example.test");
    ASSERT_LE(longEmail.toUtf8().size(), 254);
    EXPECT_TRUE(sessions.save(longEmail, QString(1024, 'a'), true).ok());

    store.secret = QByteArray(2001, ' ');
    EXPECT_FALSE(sessions.load());
    EXPECT_FALSE(store.secret);
}

TEST_F(TrustedSessionStoreTest, UnusableRecordsAreDeletedOnLoad)
{
    const QByteArray records[] = {
        "not json",
        "[1,2]",
        R"({"email":"owner@example.test","refreshToken":"v1.Refresh_token-abc"})",
        R"({"email":"Owner@example.test","refreshToken":"v1.Refresh_token-abc","trustedSinceMs":1765000000000})",
        R"({"email":"owner@example.test","refreshToken":"short","trustedSinceMs":1765000000000})",
        R"({"email":"owner@example.test","refreshToken":"v1.Refresh_token-abc","trustedSinceMs":"1765000000000"})",
        R"({"email":"owner@example.test","refreshToken":"v1.Refresh_token-abc","trustedSinceMs":-1})",
        R"({"email":"owner@example.test","refreshToken":"v1.Refresh_token-abc","trustedSinceMs":1.5})",
        R"({"email":"owner@example.test","refreshToken":"v1.Refresh_token-abc","trustedSinceMs":1765000000001})",
    };
    for (const QByteArray &record : records) {
        store.secret = record;
        EXPECT_FALSE(sessions.load()) << record.constData();
        EXPECT_FALSE(store.secret) << record.constData();
    }
    store.secret =
        R"({"email":"owner@example.test","refreshToken":"v1.Refresh_token-abc","trustedSinceMs":0})";
    clock.now = 29 * dayMs;
    EXPECT_TRUE(sessions.load()) << "a record from the first moment of 1970 is still a record";
}

TEST_F(TrustedSessionStoreTest, StoreFailuresGiveTheirSentences)
{
    store.refuseWrites = true;
    EXPECT_EQ(sessions.save("owner@example.test", token, true).error(),
              "Windows could not keep the sign-in on this PC.");
    EXPECT_TRUE(sessions.clear().ok()) << "nothing to clear is success";
    store.secret = "x";
    store.refuseRemoves = true;
    EXPECT_EQ(sessions.clear().error(),
              "Windows could not remove the kept sign-in. Remove it in Credential Manager.");
    EXPECT_FALSE(sessions.load()) << "a failing delete on load still answers nothing";
}

} // namespace
