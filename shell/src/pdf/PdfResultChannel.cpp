#include "pdf/PdfResultChannel.h"

#include <algorithm>

#include "app/Stopping.h"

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
    // In short slices, so a program that begins to stop is not held here.
    constexpr std::chrono::milliseconds slice{50};
    const auto end = std::chrono::steady_clock::now() + deadline;
    std::unique_lock lock(m_mutex);
    while (!m_result && !isStopping()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            break;
        m_arrived.wait_for(lock, std::min<std::chrono::steady_clock::duration>(slice, end - now),
                           [this] { return m_result.has_value(); });
    }
    m_closed = true;
    return m_result;
}

} // namespace gx
