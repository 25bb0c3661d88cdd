#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include "files/BinaryFileSaves.h"

namespace {

class AnsweringDialog final : public gx::SavePlaceDialog
{
public:
    std::optional<QUrl> answer;
    QString shownName;
    std::optional<QUrl> ask(const gx::FileKind &, const QString &fileName) override
    {
        shownName = fileName;
        return answer;
    }
};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

class BinaryFileSavesTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    AnsweringDialog dialog;
    std::chrono::steady_clock::time_point now{};
    gx::BinaryFileSaves saves{[this] { return now; }};

    QString start(const QString &name = "Alder Ridge data")
    {
        dialog.answer = QUrl::fromLocalFile(dir.filePath("export.zip"));
        const auto started = saves.start({{"suggestedName", name}, {"kind", "zip"}}, dialog);
        EXPECT_TRUE(started.ok()) << started.error().toStdString();
        return started.ok() ? started.value().toObject().value("handle").toString() : QString();
    }
    gx::Result<QJsonValue> write(const QString &handle, const QByteArray &bytes)
    {
        return saves.write({{"handle", handle}, {"data", QString::fromLatin1(bytes.toBase64())}});
    }
    QStringList filesThere() const { return QDir(dir.path()).entryList(QDir::Files); }
};

TEST_F(BinaryFileSavesTest, KeepsThePartsInOrderUnderTheChosenNameOnlyAtTheEnd)
{
    const QString handle = start();
    EXPECT_EQ(dialog.shownName, "Alder Ridge data.zip");
    ASSERT_TRUE(write(handle, QByteArray("PK\x03\x04", 4)).ok());
    ASSERT_TRUE(write(handle, QByteArray::fromHex("ff00ff")).ok());
    EXPECT_FALSE(filesThere().contains("export.zip")) << "nothing under the chosen name before the end";
    const auto done = saves.finish({{"handle", handle}, {"keep", true}});
    ASSERT_TRUE(done.ok()) << done.error().toStdString();
    EXPECT_EQ(done.value().toObject(), (QJsonObject{{"saved", true}, {"path", dir.filePath("export.zip")}}));
    EXPECT_EQ(fileBytes(dir.filePath("export.zip")), QByteArray::fromHex("504b0304ff00ff"));
    EXPECT_EQ(filesThere(), QStringList{"export.zip"});
    EXPECT_FALSE(saves.finish({{"handle", handle}, {"keep", true}}).ok()) << "a handle ends with its file";
}

TEST_F(BinaryFileSavesTest, AnExportThatBreaksOffLeavesTheOldFileAndNoHalfFile)
{
    QFile old(dir.filePath("export.zip"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("last month's export");
    old.close();
    const QString handle = start();
    ASSERT_TRUE(write(handle, "half").ok());
    const auto dropped = saves.finish({{"handle", handle}, {"keep", false}});
    ASSERT_TRUE(dropped.ok());
    EXPECT_EQ(dropped.value().toObject().value("saved"), false);
    EXPECT_EQ(fileBytes(dir.filePath("export.zip")), "last month's export");
    EXPECT_EQ(filesThere(), QStringList{"export.zip"});
}

TEST_F(BinaryFileSavesTest, ForgetsASaveThePageStoppedSendingTo)
{
    const QString handle = start();
    ASSERT_TRUE(write(handle, "part").ok());
    now += gx::BinaryFileSaves::abandonedAfter + std::chrono::seconds(1);
    start("another");
    const auto late = write(handle, "more");
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error(), "This file is no longer being saved. Export it again.");
}

TEST_F(BinaryFileSavesTest, RefusesWhatIsNotAPartOfAZipFile)
{
    dialog.answer = QUrl::fromLocalFile(dir.filePath("x.zip"));
    const auto csv = saves.start({{"suggestedName", "x"}, {"kind", "csv"}}, dialog);
    ASSERT_FALSE(csv.ok());
    EXPECT_EQ(csv.error(), "This kind of file cannot be saved from the office app.");
    const QString handle = start();
    EXPECT_FALSE(saves.write({{"handle", handle}, {"data", "not base64!"}}).ok());
    EXPECT_FALSE(write("0123456789abcdef0123456789abcdef", "x").ok()) << "an unknown handle";
    const QByteArray tooBig(gx::largestFilePartBytes + 1, 'a');
    EXPECT_FALSE(write(handle, tooBig).ok());
}

TEST_F(BinaryFileSavesTest, AClosedDialogSavesNothing)
{
    dialog.answer.reset();
    const auto closed = saves.start({{"suggestedName", "x"}, {"kind", "zip"}}, dialog);
    ASSERT_TRUE(closed.ok());
    EXPECT_EQ(closed.value().toObject(), (QJsonObject{{"saved", false}, {"path", QJsonValue::Null}}));
    EXPECT_TRUE(filesThere().isEmpty());
}

} // namespace
