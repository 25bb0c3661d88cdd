#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include <QString>

namespace gx {

// One sender (the print job on the UI thread), one receiver (the waiting
// worker). The first result wins; anything sent after the receiver gave up
// is dropped.
class PdfResultChannel
{
public:
    // An empty sentence means the PDF was written.
    void send(const QString &failure);
    // The result, or nothing when none came before the deadline or the
    // program began to stop.
    std::optional<QString> waitFor(std::chrono::milliseconds deadline);

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::optional<QString> m_result;
    bool m_closed = false;
};

} // namespace gx
