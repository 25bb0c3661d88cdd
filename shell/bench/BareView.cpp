// The yardstick for start-up timing: a bare web view loading an empty page,
// reporting its first paint the same way the program does.
#include <QApplication>
#include <QFile>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/PaintReport.h"

namespace {

class LoggingPage final : public QWebEnginePage
{
public:
    explicit LoggingPage(const QString &logPath, QObject *parent) : QWebEnginePage(parent), m_log(logPath)
    {
        m_log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    }

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int,
                                  const QString &) override
    {
        m_log.write(message.toUtf8() + '\n');
        m_log.flush();
    }

private:
    QFile m_log;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QWebEngineView view;
    auto *page = new LoggingPage(QString::fromLocal8Bit(argv[1]), &view);
    view.setPage(page);
    gx::reportFirstPaint(page);
    view.resize(1360, 860);
    view.setHtml(QStringLiteral("<!doctype html><html><body></body></html>"));
    view.show();
    return app.exec();
}
