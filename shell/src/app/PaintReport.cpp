#include "app/PaintReport.h"

#include <QWebEnginePage>

namespace gx {

void reportFirstPaint(QWebEnginePage *page)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(page, &QWebEnginePage::loadFinished, page, [page, connection](bool) {
        QObject::disconnect(*connection);
        page->runJavaScript(QStringLiteral("requestAnimationFrame(() => requestAnimationFrame(() => "
                                           "console.log('painted ' + Date.now())))"));
    });
}

} // namespace gx
