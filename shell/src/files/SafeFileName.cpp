#include "files/SafeFileName.h"

#include <QList>

namespace gx {

namespace {

constexpr qsizetype longestName = 120;

bool isControl(uint c)
{
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

bool isForbidden(uint c)
{
    switch (c) {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
        return true;
    default:
        return isControl(c);
    }
}

bool isReservedDeviceName(const QString &name)
{
    QString stem = name.left(name.indexOf(QLatin1Char('.'))).trimmed();
    for (QChar &c : stem) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    if (stem == QLatin1String("CON") || stem == QLatin1String("PRN") || stem == QLatin1String("AUX") ||
        stem == QLatin1String("NUL"))
        return true;
    return stem.size() == 4 &&
           (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))) &&
           stem[3] >= QLatin1Char('1') && stem[3] <= QLatin1Char('9');
}

} // namespace

FileKind FileKind::csv()
{
    return {QStringLiteral("csv"), QStringLiteral("Save the CSV file"), QStringLiteral("CSV file (Excel)"),
            QStringLiteral("export")};
}

FileKind FileKind::json()
{
    return {QStringLiteral("json"), QStringLiteral("Save the JSON file"), QStringLiteral("JSON file"),
            QStringLiteral("export")};
}

FileKind FileKind::zip()
{
    return {QStringLiteral("zip"), QStringLiteral("Save the export"), QStringLiteral("ZIP archive"),
            QStringLiteral("export")};
}

FileKind FileKind::pdf()
{
    return {QStringLiteral("pdf"), QStringLiteral("Save as PDF"), QStringLiteral("PDF document"),
            QStringLiteral("document")};
}

QString safeFileName(const QString &proposed, const FileKind &kind)
{
    QString name = proposed.trimmed();
    const QString dotExtension = QLatin1Char('.') + kind.extension;
    if (name.toLower().endsWith(dotExtension))
        name.chop(dotExtension.size());

    QList<uint> written;
    for (const uint c : name.toUcs4()) {
        if (isForbidden(c)) {
            if (written.isEmpty() || written.last() != '-')
                written.append('-');
        } else if (QChar::isSpace(c)) {
            if (written.isEmpty() || written.last() != ' ')
                written.append(' ');
        } else {
            written.append(c);
        }
    }

    qsizetype start = 0;
    while (start < written.size() &&
           (written[start] == ' ' || written[start] == '.' || written[start] == '-'))
        ++start;
    written = written.mid(start, longestName);
    while (!written.isEmpty() && (written.last() == ' ' || written.last() == '.'))
        written.removeLast();

    QString safe = QString::fromUcs4(reinterpret_cast<const char32_t *>(written.constData()), written.size());
    if (safe.isEmpty() || isReservedDeviceName(safe))
        safe = kind.baseName;
    return safe + dotExtension;
}

} // namespace gx
