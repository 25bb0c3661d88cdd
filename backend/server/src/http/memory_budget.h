#pragma once

#include <atomic>
#include <cstddef>
#include <optional>

namespace gx::http {

// Bytes that requests and answers in flight may hold in memory together,
// whatever the number of connections: a share is taken before a body is read
// or an answer is written, and given back when it is done.
class MemoryBudget
{
public:
    explicit MemoryBudget(std::size_t totalBytes) : m_total(totalBytes) {}
    MemoryBudget(const MemoryBudget &) = delete;
    MemoryBudget &operator=(const MemoryBudget &) = delete;

    class Share
    {
    public:
        Share(MemoryBudget *budget, std::size_t bytes) : m_budget(budget), m_bytes(bytes) {}
        Share(Share &&other) noexcept : m_budget(other.m_budget), m_bytes(other.m_bytes)
        {
            other.m_budget = nullptr;
        }
        Share &operator=(Share &&other) noexcept;
        Share(const Share &) = delete;
        Share &operator=(const Share &) = delete;
        ~Share();
        std::size_t bytes() const { return m_budget ? m_bytes : 0; }

    private:
        MemoryBudget *m_budget;
        std::size_t m_bytes;
    };

    // A share of `bytes`, or nothing when the budget cannot spare them now.
    std::optional<Share> take(std::size_t bytes);
    std::size_t inUse() const { return m_used.load(); }
    std::size_t total() const { return m_total; }

private:
    std::size_t m_total;
    std::atomic<std::size_t> m_used{0};
};

} // namespace gx::http
