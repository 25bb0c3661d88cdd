#include "pdf/PageLayoutRules.h"

#include <optional>

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRectF>
#include <QRegularExpression>
#include <QSizeF>
#include <QStringList>

namespace gx {

namespace {

constexpr double defaultMarginMm = 10.0;

// CSS lengths in millimetres; percentages and unknown units are not understood.
std::optional<double> lengthInMm(const QString &text)
{
    static const QRegularExpression length(QStringLiteral("^([0-9]*\\.?[0-9]+)(mm|cm|in|pt|pc|px|q)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = length.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const double value = match.captured(1).toDouble();
    const QString unit = match.captured(2).toLower();
    if (unit.isEmpty())
        return value == 0 ? std::optional<double>(0.0) : std::nullopt; // only 0 may go without a unit
    static const QHash<QString, double> mmPerUnit{
        {QStringLiteral("mm"), 1.0},        {QStringLiteral("cm"), 10.0},
        {QStringLiteral("in"), 25.4},       {QStringLiteral("pt"), 25.4 / 72.0},
        {QStringLiteral("pc"), 25.4 / 6.0}, {QStringLiteral("px"), 25.4 / 96.0},
        {QStringLiteral("q"), 0.25},
    };
    return value * mmPerUnit.value(unit);
}

std::optional<QPageSize::PageSizeId> namedSize(const QString &name)
{
    static const QHash<QString, QPageSize::PageSizeId> sizes{
        {QStringLiteral("a3"), QPageSize::A3},        {QStringLiteral("a4"), QPageSize::A4},
        {QStringLiteral("a5"), QPageSize::A5},        {QStringLiteral("b4"), QPageSize::B4},
        {QStringLiteral("b5"), QPageSize::B5},        {QStringLiteral("jis-b4"), QPageSize::JisB4},
        {QStringLiteral("jis-b5"), QPageSize::JisB5}, {QStringLiteral("letter"), QPageSize::Letter},
        {QStringLiteral("legal"), QPageSize::Legal},  {QStringLiteral("ledger"), QPageSize::Ledger},
    };
    const auto found = sizes.find(name);
    if (found == sizes.end())
        return std::nullopt;
    return *found;
}

struct Paper
{
    QPageSize size;
    QPageLayout::Orientation orientation;
};

std::optional<Paper> paperFor(const QString &sizeText)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList words = sizeText.trimmed().toLower().split(space, Qt::SkipEmptyParts);
    Paper paper{QPageSize(QPageSize::Letter), QPageLayout::Portrait};
    if (words.isEmpty() || words == QStringList{QStringLiteral("auto")})
        return std::nullopt;
    // Two lengths: width and height, as given.
    if (words.size() <= 2) {
        const std::optional<double> width = lengthInMm(words.first());
        const std::optional<double> height = lengthInMm(words.last());
        if (width && height) {
            if (*width <= 0 || *height <= 0)
                return std::nullopt;
            const bool landscape = *width > *height;
            const QSizeF portrait = landscape ? QSizeF(*height, *width) : QSizeF(*width, *height);
            return Paper{QPageSize(portrait, QPageSize::Millimeter),
                         landscape ? QPageLayout::Landscape : QPageLayout::Portrait};
        }
    }
    bool understood = false;
    for (const QString &word : words) {
        if (word == QLatin1String("portrait")) {
            paper.orientation = QPageLayout::Portrait;
        } else if (word == QLatin1String("landscape")) {
            paper.orientation = QPageLayout::Landscape;
        } else if (const std::optional<QPageSize::PageSizeId> id = namedSize(word)) {
            paper.size = QPageSize(*id);
        } else {
            return std::nullopt;
        }
        understood = true;
    }
    if (!understood)
        return std::nullopt;
    return paper;
}

double marginOr(const QString &text, double fallback)
{
    const std::optional<double> mm = lengthInMm(text);
    return mm && *mm >= 0 ? *mm : fallback;
}

} // namespace

QPageLayout pageLayoutFor(const RequestedPage &requested)
{
    const Paper paper =
        paperFor(requested.size).value_or(Paper{QPageSize(QPageSize::Letter), QPageLayout::Portrait});
    const QMarginsF margins(
        marginOr(requested.marginLeft, defaultMarginMm), marginOr(requested.marginTop, defaultMarginMm),
        marginOr(requested.marginRight, defaultMarginMm), marginOr(requested.marginBottom, defaultMarginMm));
    QPageLayout layout(paper.size, paper.orientation, QMarginsF(), QPageLayout::Millimeter);
    // Margins that leave no room for the page are not honoured.
    const QSizeF full = layout.fullRect(QPageLayout::Millimeter).size();
    if (margins.left() + margins.right() >= full.width() || margins.top() + margins.bottom() >= full.height())
        layout.setMargins(QMarginsF(defaultMarginMm, defaultMarginMm, defaultMarginMm, defaultMarginMm));
    else
        layout.setMargins(margins);
    return layout;
}

QString requestedPageScript()
{
    // The last plain @page rule wins, as in CSS; :first and named pages are
    // left to the engine. Rules inside screen-only media do not count.
    return QStringLiteral(R"JS((function () {
  var found = {};
  var visit = function (rules) {
    for (var i = 0; i < rules.length; i++) {
      var rule = rules[i];
      if (typeof CSSPageRule !== 'undefined' && rule instanceof CSSPageRule) {
        if (rule.selectorText && rule.selectorText.trim() !== '') continue;
        var size = rule.style.getPropertyValue('size');
        if (size) found.size = size;
        var sides = ['top', 'right', 'bottom', 'left'];
        for (var s = 0; s < sides.length; s++) {
          var value = rule.style.getPropertyValue('margin-' + sides[s]);
          if (value) found['margin' + sides[s].charAt(0).toUpperCase() + sides[s].slice(1)] = value;
        }
      } else if (typeof CSSMediaRule !== 'undefined' && rule instanceof CSSMediaRule) {
        if (!/^\s*screen\s*$/i.test(rule.media.mediaText)) visit(rule.cssRules);
      }
    }
  };
  for (var n = 0; n < document.styleSheets.length; n++) {
    try { visit(document.styleSheets[n].cssRules); } catch (e) {}
  }
  return JSON.stringify(found);
})())JS");
}

RequestedPage requestedPageFromJson(const QString &json)
{
    const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
    const auto text = [&object](const char *key) { return object.value(QLatin1String(key)).toString(); };
    return RequestedPage{text("size"), text("marginTop"), text("marginRight"), text("marginBottom"),
                         text("marginLeft")};
}

} // namespace gx
