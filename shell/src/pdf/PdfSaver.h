#pragma once

#include <chrono>
#include <memory>

#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>

#include "app/Result.h"
#include "files/SavePlace.h"

class QWebEnginePage;

namespace gx {

class PdfResultChannel;

// save_pdf: the save dialog, then the main window's page printed to that
// file on the UI thread while a worker waits for the result.
class PdfSaver
{
public:
    static constexpr std::chrono::milliseconds defaultDeadline{120'000};

    PdfSaver(QWebEnginePage *page, SavePlaceDialog &dialog,
             std::chrono::milliseconds deadline = defaultDeadline);
    Result<QJsonValue> save(const QJsonObject &arguments);

private:
    QPointer<QWebEnginePage> m_page;
    SavePlaceDialog &m_dialog;
    std::chrono::milliseconds m_deadline;
};

// The print job itself; runs on the UI thread and answers through the channel.
void printPageToPdf(QWebEnginePage *page, const QString &path,
                    const std::shared_ptr<PdfResultChannel> &channel);

} // namespace gx
