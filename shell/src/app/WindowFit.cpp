#include "app/WindowFit.h"

#include <algorithm>

namespace gx {

std::optional<QSize> fittedInnerSize(QSize outer, std::optional<QSize> workArea)
{
    if (!workArea || workArea->width() <= 0 || workArea->height() <= 0)
        return std::nullopt;
    if (outer.width() <= workArea->width() && outer.height() <= workArea->height())
        return std::nullopt;
    return QSize(std::min(outer.width(), workArea->width()), std::min(outer.height(), workArea->height()));
}

} // namespace gx
