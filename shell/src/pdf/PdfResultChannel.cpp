#include "pdf/PdfResultChannel.h"

namespace gx {

void PdfResultChannel::send(const QString &failure)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_closed || m_result)
            return;
        m_result = failure;
    }
    m_arrived.notify_one();
}

std::optional<QString> PdfResultChannel::waitFor(std::chrono::milliseconds deadline)
{
    std::unique_lock lock(m_mutex);
    m_arrived.wait_for(lock, deadline, [this] { return m_result.has_value(); });
    m_closed = true;
    return m_result;
}

} // namespace gx
