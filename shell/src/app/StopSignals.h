#pragma once

#include <functional>

namespace gx {

// SIGINT and SIGTERM (a log-out, or a test stopping the program) close the
// window like File, Exit, so the window memory and the page's storage are
// written before the program ends. A second signal ends the process at once.
void onStopSignal(std::function<void()> stop);

} // namespace gx
