#pragma once

#include <chrono>
#include <functional>

namespace gx {

// The program-wide "we are stopping" mark. Once the window has closed, every
// worker that waits on the UI thread, a print job or the user gives up, so
// the command pool drains within a moment and the process can end.
void beginStopping();
bool isStopping();

// Polls `ready` until it holds (true), the limit passes or the program
// begins to stop (false). A zero limit waits until one of the other two.
bool waitUntil(const std::function<bool()> &ready, std::chrono::milliseconds limit);

} // namespace gx
