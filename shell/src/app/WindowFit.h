#pragma once

#include <optional>

#include <QSize>

namespace gx {

// The inner size (physical pixels) that makes a window whose outer size is
// `outer` fit the monitor's work area, or nothing when it already fits or the
// monitor is unknown. The caller centres the window after resizing it.
std::optional<QSize> fittedInnerSize(QSize outer, std::optional<QSize> workArea);

} // namespace gx
