#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace gx {

// Opens an address in the user's default browser, without waiting for it.
// Failures are ignored: there is nobody to tell.
class UrlOpener
{
public:
    // An empty program means the platform's own opener.
    explicit UrlOpener(QString program = QString());
    void open(const QUrl &url) const;

private:
    QString m_program;
};

} // namespace gx
