#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gx {

// One line with a UTC time stamp, on standard error or in the log file.
// Callers never pass secrets (codes, tokens, passwords, keys).
void logLine(std::string_view text);

// At most one line a second for each kind; the lines held back meanwhile
// are counted in the next one that goes out. For anything a client can
// cause again and again (refusals, faults, a database that is gone), so a
// flood of requests cannot flood the log.
void logLimited(std::string_view kind, std::string_view text);

// From now on lines go to `path` (appended to); when it passes `maxBytes`
// it is moved aside to `path.1`, replacing the one before, and a new file
// is started. Answers the sentence to print when the file cannot be opened.
std::string logToFile(const std::string &path, std::size_t maxBytes);

} // namespace gx
