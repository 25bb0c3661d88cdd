#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include "files/TextFileSaver.h"

namespace {

// Answers the save dialog as a person would, and remembers what it was shown.
class AnsweringDialog final : public gx::SavePlaceDialog
{
public:
    std::optional<QUrl> answer;
    int shown = 0;
    gx::FileKind shownKind;
    QString shownName;

    std::optional<QUrl> ask(const gx::FileKind &kind, const QString &fileName) override
    {
        ++shown;
        shownKind = kind;
        shownName = fileName;
        return answer;
    }
};

QJsonObject csvArguments(const QString &name, const QString &contents, const QString &kind = "csv")
{
    return {{"suggestedName", name}, {"contents", contents}, {"kind", kind}};
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

class TextFileSaverTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    AnsweringDialog dialog;
    QString place(const QString &name) const { return dir.filePath(name); }
};

TEST_F(TextFileSaverTest, WritesTheExactBytesAndAnswersThePath)
{
    dialog.answer = QUrl::fromLocalFile(place("Hours May.csv"));
    const QString csv = QString::fromUtf8("\xEF\xBB\xBFName,Hours\r\nÉlise,7.5\r\n");
    const auto result = gx::saveTextFile(csvArguments(" Hours May.CSV ", csv), dialog);
    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_EQ(result.value().toObject(), (QJsonObject{{"saved", true}, {"path", place("Hours May.csv")}}));
    EXPECT_EQ(fileBytes(place("Hours May.csv")), csv.toUtf8());
    EXPECT_EQ(dialog.shownName, "Hours May.csv");
    EXPECT_EQ(dialog.shownKind.dialogTitle, "Save the CSV file");
    EXPECT_EQ(dialog.shownKind.filterName, "CSV file (Excel)");
}

TEST_F(TextFileSaverTest, JsonIsSavedUnderItsOwnKind)
{
    dialog.answer = QUrl::fromLocalFile(place("library"));
    const QString json = QString::fromUtf8("{\"templates\": [{\"title\": \"Échafaudage\"}]}\n");
    const auto result = gx::saveTextFile(csvArguments(" Safety library.JSON ", json, "json"), dialog);
    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_EQ(result.value()["path"].toString(), place("library.json"));
    EXPECT_EQ(fileBytes(place("library.json")), json.toUtf8()) << "no byte-order mark is added";
    EXPECT_EQ(dialog.shownName, "Safety library.json");
    EXPECT_EQ(dialog.shownKind.dialogTitle, "Save the JSON file");
    EXPECT_EQ(dialog.shownKind.filterName, "JSON file");

    dialog.answer = QUrl::fromLocalFile(place("Library.JSON"));
    ASSERT_TRUE(gx::saveTextFile(csvArguments("x", json, "json"), dialog).ok());
    EXPECT_TRUE(QFile::exists(place("Library.JSON"))) << "a name typed with the extension keeps it";
}

TEST_F(TextFileSaverTest, KindIsCheckedFirstAndExactly)
{
    const struct
    {
        QJsonValue kind;
        const char *sentence;
    } cases[] = {
        {"pdf", "Only CSV files are saved this way."},
        {"CSV", "This kind of file cannot be saved from the office app."},
        {"JSON", "This kind of file cannot be saved from the office app."},
        {"txt", "This kind of file cannot be saved from the office app."},
        {QJsonValue::Null, "This kind of file cannot be saved from the office app."},
    };
    for (const auto &c : cases) {
        QJsonObject arguments = csvArguments("x", QString(gx::largestTextFileBytes + 1, QLatin1Char('a')));
        arguments["kind"] = c.kind;
        EXPECT_EQ(gx::saveTextFile(arguments, dialog).error(), c.sentence);
    }
    EXPECT_EQ(dialog.shown, 0);
}

TEST_F(TextFileSaverTest, LimitCountsBytesNotCharacters)
{
    const QString tooBig =
        QStringLiteral("This file is too big to save (more than 20 MB). Export a shorter period.");
    dialog.answer = std::nullopt;
    EXPECT_TRUE(gx::saveTextFile(csvArguments("x", QString(gx::largestTextFileBytes, 'a')), dialog).ok());
    EXPECT_EQ(dialog.shown, 1);
    EXPECT_EQ(gx::saveTextFile(csvArguments("x", QString(gx::largestTextFileBytes + 1, 'a')), dialog).error(),
              tooBig);
    EXPECT_EQ(gx::saveTextFile(csvArguments("x", QString(10'485'761, QChar(0x00E9))), dialog).error(),
              tooBig);
    EXPECT_EQ(dialog.shown, 1) << "no dialog for a file that is too big";
}

TEST_F(TextFileSaverTest, ClosedDialogWritesNothing)
{
    dialog.answer = std::nullopt;
    const auto result = gx::saveTextFile(csvArguments("x", "a,b"), dialog);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().toObject(), (QJsonObject{{"saved", false}, {"path", QJsonValue::Null}}));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(TextFileSaverTest, ChosenNameGetsTheExtensionUnlessItHasIt)
{
    const struct
    {
        const char *typed;
        const char *written;
    } cases[] = {
        {"payroll", "payroll.csv"},         {"payroll.txt", "payroll.txt.csv"}, {"REPORT.CSV", "REPORT.CSV"},
        {"report.csvx", "report.csvx.csv"}, {"report.", "report..csv"},
    };
    for (const auto &c : cases) {
        dialog.answer = QUrl::fromLocalFile(place(c.typed));
        const auto result = gx::saveTextFile(csvArguments("x", "a"), dialog);
        ASSERT_TRUE(result.ok()) << c.typed;
        EXPECT_EQ(result.value()["path"].toString(), place(c.written));
        EXPECT_TRUE(QFile::exists(place(c.written))) << c.written;
    }
}

TEST_F(TextFileSaverTest, ReplacesAnExistingFileWhole)
{
    QFile existing(place("old.csv"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write(QByteArray(1000, 'z'));
    existing.close();
    dialog.answer = QUrl::fromLocalFile(place("old.csv"));
    ASSERT_TRUE(gx::saveTextFile(csvArguments("x", "new"), dialog).ok());
    EXPECT_EQ(fileBytes(place("old.csv")), "new");
}

TEST_F(TextFileSaverTest, PlacesThatCannotBeWrittenGiveTheirSentence)
{
    dialog.answer = QUrl("https://example.com/report.csv");
    EXPECT_EQ(gx::saveTextFile(csvArguments("x", "a"), dialog).error(),
              "That place cannot be used. Choose a folder on this computer.");

    QFile notAFolder(place("file"));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    dialog.answer = QUrl::fromLocalFile(place("file/report.csv"));
    const QString error = gx::saveTextFile(csvArguments("x", "a"), dialog).error();
    EXPECT_TRUE(error.startsWith("Could not save the file: ")) << error.toStdString();
    EXPECT_GT(error.size(), QString("Could not save the file: ").size());
}

} // namespace
