#include "common/log.h"

#include "common/clock.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

namespace gx {
namespace {

struct LogState
{
    std::mutex mutex;
    std::FILE *file = nullptr; // null: standard error
    std::string path;
    std::size_t maxBytes = 0;
    std::size_t written = 0;
    struct Kind
    {
        std::chrono::steady_clock::time_point last;
        unsigned heldBack = 0;
    };
    std::map<std::string, Kind, std::less<>> kinds;
};

LogState &state()
{
    static LogState s;
    return s;
}

// Called with the mutex held.
void rotateIfFull(LogState &s)
{
    if (!s.file || s.written < s.maxBytes)
        return;
    std::fclose(s.file);
    std::string aside = s.path + ".1";
    std::rename(s.path.c_str(), aside.c_str());
    s.file = std::fopen(s.path.c_str(), "a");
    s.written = 0;
}

void writeLine(LogState &s, std::string_view text)
{
    std::string stamp = clock::isoUtc(clock::unixNow());
    std::lock_guard lock(s.mutex);
    std::FILE *out = s.file ? s.file : stderr;
    int n = std::fprintf(out, "%s %.*s\n", stamp.c_str(), static_cast<int>(text.size()), text.data());
    std::fflush(out);
    if (n > 0)
        s.written += static_cast<std::size_t>(n);
    rotateIfFull(s);
}

} // namespace

void logLine(std::string_view text)
{
    writeLine(state(), text);
}

void logLimited(std::string_view kind, std::string_view text)
{
    LogState &s = state();
    auto now = std::chrono::steady_clock::now();
    unsigned heldBack = 0;
    {
        std::lock_guard lock(s.mutex);
        auto found = s.kinds.find(kind);
        if (found == s.kinds.end()) {
            // Kinds are few and fixed by the code, but keep the table bounded anyway.
            if (s.kinds.size() > 1024)
                s.kinds.clear();
            found = s.kinds.emplace(std::string(kind), LogState::Kind{}).first;
        } else if (now - found->second.last < std::chrono::seconds(1)) {
            ++found->second.heldBack;
            return;
        }
        found->second.last = now;
        heldBack = found->second.heldBack;
        found->second.heldBack = 0;
    }
    if (heldBack == 0)
        return writeLine(s, text);
    writeLine(s, std::string(text) + " (and " + std::to_string(heldBack) + " more like it held back)");
}

std::string logToFile(const std::string &path, std::size_t maxBytes)
{
    LogState &s = state();
    std::FILE *file = std::fopen(path.c_str(), "a");
    if (!file)
        return "Cannot open the log file " + path + ": " + std::strerror(errno);
    std::lock_guard lock(s.mutex);
    if (s.file)
        std::fclose(s.file);
    s.file = file;
    s.path = path;
    s.maxBytes = maxBytes;
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    s.written = size > 0 ? static_cast<std::size_t>(size) : 0;
    return {};
}

} // namespace gx
