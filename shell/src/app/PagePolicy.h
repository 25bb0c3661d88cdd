#pragma once

#include <QByteArray>
#include <QString>

namespace gx {

// The policy of every page the program serves, made from the one backend
// origin the page is built against (images and requests may go there).
QString pagePolicyFor(const QString &backendOrigin);

// The HTML with the page policy as a meta tag at the start of its head,
// exactly as configured: no hash or nonce is added for the page's own
// scripts, so inline scripts in a page are refused.
QByteArray htmlWithPolicy(const QByteArray &html, const QString &contentSecurityPolicy);

} // namespace gx
