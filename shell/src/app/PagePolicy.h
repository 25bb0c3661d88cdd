#pragma once

#include <QByteArray>
#include <QString>

namespace gx {

// The HTML with the page policy as a meta tag at the start of its head. The
// inline scripts the page was built with are allowed by their hashes in
// script-src; nothing else is added, and style-src is served as written.
QByteArray htmlWithPolicy(const QByteArray &html, const QString &contentSecurityPolicy);

} // namespace gx
