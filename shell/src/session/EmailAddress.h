#pragma once

#include <QString>

namespace gx {

// White space trimmed, then fully lower-cased.
QString normalEmail(const QString &typed);

// Whether an e-mail already in normal form may be kept.
bool isKeepableEmail(const QString &normal);

// The refresh token rule: 8 to 1024 of ASCII letters, digits, ".", "_", "-".
bool isKeepableRefreshToken(const QString &token);

} // namespace gx
