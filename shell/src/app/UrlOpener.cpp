#include "app/UrlOpener.h"

#include <QProcess>

namespace gx {

UrlOpener::UrlOpener(QString program) : m_program(std::move(program)) {}

void UrlOpener::open(const QUrl &url) const
{
    const QString address = QString::fromUtf8(url.toEncoded());
    if (!m_program.isEmpty()) {
        QProcess::startDetached(m_program, {address});
        return;
    }
#ifdef Q_OS_WIN
    QProcess::startDetached(QStringLiteral("rundll32.exe"),
                            {QStringLiteral("url.dll,FileProtocolHandler"), address});
#else
    QProcess::startDetached(QStringLiteral("xdg-open"), {address});
#endif
}

} // namespace gx
