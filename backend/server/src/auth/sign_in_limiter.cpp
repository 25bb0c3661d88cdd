#include "auth/sign_in_limiter.h"

#include <algorithm>

namespace gx::auth {

int SignInLimiter::waitFor(Failures &failures, const std::string &key, int limit, Clock::time_point now)
{
    auto found = failures.find(key);
    if (found == failures.end())
        return 0;
    auto &times = found->second;
    while (!times.empty() && now - times.front() >= m_limits.window)
        times.pop_front();
    if (times.empty()) {
        failures.erase(found);
        return 0;
    }
    if (static_cast<int>(times.size()) < limit)
        return 0;
    // Free again when the failure that brings it back under the limit ages out.
    auto freed = times[times.size() - static_cast<std::size_t>(limit)] + m_limits.window;
    auto seconds = std::chrono::ceil<std::chrono::seconds>(freed - now).count();
    return static_cast<int>(std::max<long long>(seconds, 1));
}

void SignInLimiter::forgetOld(Failures &failures, Clock::time_point now)
{
    // Addresses and accounts that stopped failing are dropped now and then,
    // so the tables stay as small as the last minute's failures.
    if (failures.size() < 4096)
        return;
    std::erase_if(failures, [&](const auto &entry) {
        return entry.second.empty() || now - entry.second.back() >= m_limits.window;
    });
}

int SignInLimiter::waitSeconds(std::string_view address, std::string_view account, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    int byAddress = waitFor(m_byAddress, std::string(address), m_limits.perAddress, now);
    if (m_limits.perAccount <= 0)
        return byAddress;
    return std::max(byAddress, waitFor(m_byAccount, std::string(account), m_limits.perAccount, now));
}

void SignInLimiter::failed(std::string_view address, std::string_view account, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    forgetOld(m_byAddress, now);
    forgetOld(m_byAccount, now);
    m_byAddress[std::string(address)].push_back(now);
    if (m_limits.perAccount > 0)
        m_byAccount[std::string(account)].push_back(now);
}

} // namespace gx::auth
