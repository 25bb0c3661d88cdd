#pragma once

class QWebEnginePage;

namespace gx {

// Once the page has loaded and painted two frames, it logs
// "painted <milliseconds since 1970>" to its console. Start-up timing uses it.
void reportFirstPaint(QWebEnginePage *page);

} // namespace gx
