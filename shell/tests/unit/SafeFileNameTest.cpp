#include <gtest/gtest.h>

#include "files/SafeFileName.h"

namespace {

struct Case
{
    QString proposed;
    QString csv;
};

TEST(SafeFileName, MakesWindowsSafeCsvNames)
{
    const Case cases[] = {
        {"  Hours 2024-05-01 to 2024-05-14.CSV  ", "Hours 2024-05-01 to 2024-05-14.csv"},
        {"a/b\\c", "a-b-c.csv"},
        {"a -/ b", "a - b.csv"},
        {"x--y", "x--y.csv"},
        {"...report", "report.csv"},
        {"con.backup", "export.csv"},
        {"Com1", "export.csv"},
        {"lpt9.txt", "export.csv"},
        {" nul .x", "export.csv"},
        {"com10", "com10.csv"},
        {"COM", "COM.csv"},
        {"COM0", "COM0.csv"},
        {"", "export.csv"},
        {"   ", "export.csv"},
        {"abc. ", "abc.csv"},
        {"Report: March / April?", "Report- March - April-.csv"},
        {"  ..hidden", "hidden.csv"},
        {"report.CSV", "report.csv"},
        {"a\tb\nc", "a-b-c.csv"},
        {"a\u00A0\u3000 b", "a b.csv"},
        {"a\u0085b", "a-b.csv"},
        {"<>:\"|?*", "export.csv"},
        {"-- - x", "x.csv"},
        {"report.pdf", "report.pdf.csv"},
        {"données été", "données été.csv"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gx::safeFileName(c.proposed, gx::FileKind::csv()), c.csv) << c.proposed.toStdString();
}

TEST(SafeFileName, KeepsAtMost120CharactersThenTrimsTheEnd)
{
    const QString letters(130, QLatin1Char('a'));
    EXPECT_EQ(gx::safeFileName(letters, gx::FileKind::csv()), QString(120, QLatin1Char('a')) + ".csv");
    EXPECT_EQ(gx::safeFileName(letters + ".csv", gx::FileKind::csv()),
              QString(120, QLatin1Char('a')) + ".csv");
    EXPECT_EQ(gx::safeFileName(QString(119, QLatin1Char('a')) + " b", gx::FileKind::csv()),
              QString(119, QLatin1Char('a')) + ".csv");
    // Characters, not UTF-16 units: 130 emoji keep 120 whole ones.
    QString emoji;
    for (int i = 0; i < 130; ++i)
        emoji += QString::fromUtf8("\xF0\x9F\x8F\x97");
    EXPECT_EQ(gx::safeFileName(emoji, gx::FileKind::csv()).size(), 120 * 2 + 4);
}

TEST(SafeFileName, PdfNamesUseTheirOwnExtensionAndBaseName)
{
    const Case cases[] = {
        {"Invoice INV-1001 - Birch", "Invoice INV-1001 - Birch.pdf"},
        {"", "document.pdf"},
        {"....", "document.pdf"},
        {"///", "document.pdf"},
        {"Estimate.PDF", "Estimate.pdf"},
        {"aux", "document.pdf"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gx::safeFileName(c.proposed, gx::FileKind::pdf()), c.csv) << c.proposed.toStdString();
}

} // namespace
