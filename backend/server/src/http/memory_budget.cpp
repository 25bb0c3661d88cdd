#include "http/memory_budget.h"

namespace gx::http {

MemoryBudget::Share &MemoryBudget::Share::operator=(Share &&other) noexcept
{
    if (this != &other) {
        if (m_budget)
            m_budget->m_used -= m_bytes;
        m_budget = other.m_budget;
        m_bytes = other.m_bytes;
        other.m_budget = nullptr;
    }
    return *this;
}

MemoryBudget::Share::~Share()
{
    if (m_budget)
        m_budget->m_used -= m_bytes;
}

std::optional<MemoryBudget::Share> MemoryBudget::take(std::size_t bytes)
{
    std::size_t used = m_used.load();
    do {
        if (bytes > m_total || used > m_total - bytes)
            return std::nullopt;
    } while (!m_used.compare_exchange_weak(used, used + bytes));
    return Share(this, bytes);
}

} // namespace gx::http
