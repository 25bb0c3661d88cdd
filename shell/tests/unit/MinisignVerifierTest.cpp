#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "update/MinisignVerifier.h"

namespace {

// Keys and signatures are made by the minisign program itself, so the
// verifier is checked against the real format, not against our own idea of it.
class MinisignVerifierTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString publicKeySetting;
    gx::MinisignPublicKey key;

    QString path(const QString &name) const { return dir.filePath(name); }

    static bool run(const QStringList &arguments)
    {
        QProcess minisign;
        minisign.start("minisign", arguments);
        return minisign.waitForFinished(20000) && minisign.exitCode() == 0;
    }

    static QByteArray read(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void makeKey(const QString &name)
    {
        ASSERT_TRUE(run({"-G", "-W", "-f", "-p", path(name + ".pub"), "-s", path(name + ".key")}));
    }

    // Signs `data` and answers the signature as release descriptions carry it.
    QString sign(const QByteArray &data, const QString &comment, bool legacy = false,
                 const QString &keyName = "release")
    {
        QFile file(path("payload"));
        file.open(QIODevice::WriteOnly);
        file.write(data);
        file.close();
        QStringList arguments{
            "-S", "-s",   path(keyName + ".key"), "-m", path("payload"), "-x", path("payload.sig"),
            "-t", comment};
        if (legacy)
            arguments << "-l";
        EXPECT_TRUE(run(arguments));
        return QString::fromLatin1(read(path("payload.sig")).toBase64());
    }

    void SetUp() override
    {
        makeKey("release");
        publicKeySetting = QString::fromLatin1(read(path("release.pub")).toBase64());
        const auto parsed = gx::MinisignPublicKey::fromSetting(publicKeySetting);
        ASSERT_TRUE(parsed.ok()) << parsed.error().toStdString();
        key = parsed.value();
    }
};

TEST_F(MinisignVerifierTest, AcceptsPrehashedAndLegacySignaturesAndAnswersTheTrustedComment)
{
    const QByteArray archive = QByteArray("release archive ") + QByteArray(5000, 'x');
    for (const bool legacy : {false, true}) {
        const auto verified =
            gx::verifyMinisign(archive, sign(archive, "gantrex version:0.2.0", legacy), key);
        ASSERT_TRUE(verified.ok()) << verified.error().toStdString();
        EXPECT_EQ(verified.value(), "gantrex version:0.2.0");
    }
    EXPECT_EQ(publicKeySetting.size(), 152) << "the setting is the key file in base64";
}

TEST_F(MinisignVerifierTest, RefusesChangedDataOtherKeysAndBrokenSignatures)
{
    const QByteArray archive("the real archive");
    const QString signature = sign(archive, "version:0.2.0");
    EXPECT_FALSE(gx::verifyMinisign("the real archivE", signature, key).ok());
    EXPECT_FALSE(gx::verifyMinisign(archive.left(10), signature, key).ok());

    makeKey("other");
    EXPECT_EQ(gx::verifyMinisign(archive, sign(archive, "version:0.2.0", false, "other"), key).error(),
              "the update was signed with another key");

    // The trusted comment is signed too: naming another version in it breaks the signature.
    QByteArray file = QByteArray::fromBase64(signature.toLatin1());
    file.replace("version:0.2.0", "version:0.3.0");
    EXPECT_EQ(gx::verifyMinisign(archive, QString::fromLatin1(file.toBase64()), key).error(),
              "the signature's trusted comment was changed");

    for (const QString &broken :
         {QString(), QString("not base64!"), QString::fromLatin1(QByteArray("x\ny").toBase64())})
        EXPECT_FALSE(gx::verifyMinisign(archive, broken, key).ok());
}

TEST(TrustedComment, MustNameTheVersionExactly)
{
    EXPECT_TRUE(gx::trustedCommentNamesVersion("gantrex version:0.2.0", "0.2.0"));
    EXPECT_TRUE(gx::trustedCommentNamesVersion("timestamp:1 file:app.tar.gz 0.2.0", "0.2.0"));
    EXPECT_FALSE(gx::trustedCommentNamesVersion("timestamp:1765000000 file:gantrex.tar.gz", "0.2.0"));
    EXPECT_FALSE(gx::trustedCommentNamesVersion("version:0.2.01", "0.2.0"));
    EXPECT_FALSE(gx::trustedCommentNamesVersion("version:10.2.0", "0.2.0"));
}

} // namespace
