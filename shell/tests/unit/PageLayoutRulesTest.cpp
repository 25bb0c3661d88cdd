#include <gtest/gtest.h>

#include <QRectF>

#include "pdf/PageLayoutRules.h"

namespace {

struct Case
{
    const char *size;
    const char *margin; // all four sides
    double widthMm;
    double heightMm;
    double marginMm;
};

TEST(PageLayoutRules, TheDocumentsPaperAndMarginsOrLetterWithOneCentimetre)
{
    const Case cases[] = {
        {"", "", 215.9, 279.4, 10}, // asks for nothing
        {"auto", "", 215.9, 279.4, 10},
        {"A4", "", 210, 297, 10},
        {"a5 landscape", "2cm", 210, 148, 20},
        {"landscape", "", 279.4, 215.9, 10},
        {"letter portrait", "0", 215.9, 279.4, 0},
        {"legal", "0.5in", 215.9, 355.6, 12.7},
        {"8.5in 11in", "36pt", 215.9, 279.4, 12.7},
        {"297mm 210mm", "96px", 297, 210, 25.4},  // two lengths, wider than high
        {"tabloid-ish", "1cm", 215.9, 279.4, 10}, // not understood: the default paper
        {"A4", "10%", 210, 297, 10},              // percentages are not understood
        {"A4", "5", 210, 297, 10},                // only 0 goes without a unit
        {"A5", "80mm", 148, 210, 10},             // no room left: the default margins
    };
    for (const Case &c : cases) {
        const QString margin = QString::fromUtf8(c.margin);
        const QPageLayout layout =
            gx::pageLayoutFor({QString::fromUtf8(c.size), margin, margin, margin, margin});
        const QRectF full = layout.fullRect(QPageLayout::Millimeter);
        EXPECT_NEAR(full.width(), c.widthMm, 0.5) << c.size << " / " << c.margin;
        EXPECT_NEAR(full.height(), c.heightMm, 0.5) << c.size << " / " << c.margin;
        const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
        for (const double side : {margins.left(), margins.top(), margins.right(), margins.bottom()})
            EXPECT_NEAR(side, c.marginMm, 0.1) << c.size << " / " << c.margin;
    }
}

TEST(PageLayoutRules, EachMarginOnItsOwnAndTheAnswerOfThePageScript)
{
    const gx::RequestedPage requested =
        gx::requestedPageFromJson(QStringLiteral(R"({"size":"A4","marginTop":"1in","marginLeft":"5mm"})"));
    EXPECT_EQ(requested.size, QStringLiteral("A4"));
    const QMarginsF margins = gx::pageLayoutFor(requested).margins(QPageLayout::Millimeter);
    EXPECT_NEAR(margins.top(), 25.4, 0.1);
    EXPECT_NEAR(margins.left(), 5, 0.1);
    EXPECT_NEAR(margins.right(), 10, 0.1);
    EXPECT_NEAR(margins.bottom(), 10, 0.1);
    // A page that answers nothing usable still prints.
    const QPageLayout fallback = gx::pageLayoutFor(gx::requestedPageFromJson(QStringLiteral("not json")));
    EXPECT_NEAR(fallback.fullRect(QPageLayout::Millimeter).width(), 215.9, 0.5);
}

} // namespace
