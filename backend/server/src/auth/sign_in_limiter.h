#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace gx::auth {

// Failed sign-ins (wrong passwords, wrong codes) counted per client address
// and per account over the last minute. Past either limit every sign-in of
// that address or account is refused until the oldest failure is a minute
// old, the right password included: otherwise a guesser would still learn
// when it guessed right. Accounts are counted by the address exactly as
// given: the caller passes the spelling the database matches accounts by.
class SignInLimiter
{
public:
    using Clock = std::chrono::steady_clock;
    struct Limits
    {
        // 0: accounts are not counted (codes, where anyone could otherwise
        // lock a person out by failing under their address).
        int perAccount = 10;
        int perAddress = 30;
        std::chrono::seconds window{60};
    };
    SignInLimiter() = default;
    explicit SignInLimiter(Limits limits) : m_limits(limits) {}

    // Seconds until a sign-in may be tried again; 0 when it may now.
    int waitSeconds(std::string_view address, std::string_view account, Clock::time_point now);
    void failed(std::string_view address, std::string_view account, Clock::time_point now);

private:
    using Failures = std::unordered_map<std::string, std::deque<Clock::time_point>>;
    int waitFor(Failures &failures, const std::string &key, int limit, Clock::time_point now);
    void forgetOld(Failures &failures, Clock::time_point now);

    Limits m_limits;
    std::mutex m_mutex;
    Failures m_byAddress;
    Failures m_byAccount;
};

} // namespace gx::auth
