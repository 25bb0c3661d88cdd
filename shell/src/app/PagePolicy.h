#pragma once

#include <QByteArray>
#include <QString>

namespace gx {

// The HTML with the page policy as a meta tag at the start of its head,
// exactly as configured: no hash or nonce is added for the page's own
// scripts, so inline scripts in a page are refused.
QByteArray htmlWithPolicy(const QByteArray &html, const QString &contentSecurityPolicy);

} // namespace gx
