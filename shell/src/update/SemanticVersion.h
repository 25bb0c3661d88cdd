#pragma once

#include <optional>

#include <QString>
#include <QStringList>

namespace gx {

// MAJOR.MINOR.PATCH with an optional pre-release and build part. Build
// metadata never decides an order.
struct SemanticVersion
{
    quint64 major = 0;
    quint64 minor = 0;
    quint64 patch = 0;
    QStringList preRelease;

    static std::optional<SemanticVersion> parse(const QString &text);
};

// Negative, zero or positive as `a` is lower than, equal to or higher than `b`.
int compareVersions(const SemanticVersion &a, const SemanticVersion &b);

} // namespace gx
