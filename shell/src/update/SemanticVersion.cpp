/*
 * Parses version texts strictly and orders them by semantic versioning precedence. The comparison
 * leans on the parser: identifiers that passed its pattern have no leading zeros, which lets
 * numbers be compared as text.
 */
#include "update/SemanticVersion.h"

#include <QRegularExpression>

namespace gx {

namespace {

bool isNumeric(const QString &identifier)
{
    for (const QChar c : identifier) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return !identifier.isEmpty();
}

int compareIdentifiers(const QString &a, const QString &b)
{
    const bool aNumeric = isNumeric(a);
    const bool bNumeric = isNumeric(b);
    if (aNumeric && bNumeric) {
        // Without leading zeros the longer number is the larger one, so "10" beats "9" by length.
        // Nothing is converted, so identifiers of any length cannot overflow.
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
        return a.compare(b);
    }
    // A numeric identifier sorts below one with letters: "1" comes before "alpha".
    if (aNumeric != bNumeric)
        return aNumeric ? -1 : 1;
    return a.compare(b);
}

} // namespace

std::optional<SemanticVersion> SemanticVersion::parse(const QString &text)
{
    // Each number has at most 19 digits, and 9,999,999,999,999,999,999 still fits into a quint64.
    // A leading "v" is accepted, "1.02.0" is not.
    static const QRegularExpression pattern(QStringLiteral(
        "^v?(0|[1-9]\\d{0,18})\\.(0|[1-9]\\d{0,18})\\.(0|[1-9]\\d{0,18})"
        "(?:-((?:0|[1-9]\\d*|\\d*[A-Za-z-][0-9A-Za-z-]*)(?:\\.(?:0|[1-9]\\d*|\\d*[A-Za-z-][0-9A-Za-z-]*))*))?"
        "(?:\\+[0-9A-Za-z-]+(?:\\.[0-9A-Za-z-]+)*)?$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    SemanticVersion version;
    version.major = match.captured(1).toULongLong();
    version.minor = match.captured(2).toULongLong();
    version.patch = match.captured(3).toULongLong();
    // "1.0.0-rc.1+5" leaves "rc" and "1" here; the build part is matched but not kept.
    if (match.hasCaptured(4) && !match.captured(4).isEmpty())
        version.preRelease = match.captured(4).split(QLatin1Char('.'));
    return version;
}

int compareVersions(const SemanticVersion &a, const SemanticVersion &b)
{
    if (a.major != b.major)
        return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor)
        return a.minor < b.minor ? -1 : 1;
    if (a.patch != b.patch)
        return a.patch < b.patch ? -1 : 1;
    // A pre-release sorts before its release.
    if (a.preRelease.isEmpty() || b.preRelease.isEmpty())
        return a.preRelease.isEmpty() == b.preRelease.isEmpty() ? 0 : (a.preRelease.isEmpty() ? 1 : -1);
    // The first difference decides: "rc.2" against "rc.10" ties on "rc", then 2 is lower than 10.
    for (qsizetype i = 0; i < std::min(a.preRelease.size(), b.preRelease.size()); ++i) {
        const int order = compareIdentifiers(a.preRelease[i], b.preRelease[i]);
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    if (a.preRelease.size() == b.preRelease.size())
        return 0;
    // With equal beginnings the shorter list is lower, so "alpha" comes before "alpha.1".
    return a.preRelease.size() < b.preRelease.size() ? -1 : 1;
}

} // namespace gx
