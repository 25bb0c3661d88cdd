#pragma once

#include <QString>
#include <QUrl>

namespace gx {

// The scheme and host under which the program serves its embedded pages.
inline constexpr const char *appScheme = "gantrex";
inline constexpr const char *appHost = "localhost";

// Whether the main window's page may go to `url` (the first load included).
bool isAllowedNavigation(const QUrl &url, bool devPageServer);

// Whether `url` is a page the program itself serves (the only pages granted
// the native commands).
bool isServedByProgram(const QUrl &url);

// Whether an address that asked for a new window is opened in the user's
// browser. No new window is created either way.
bool opensInBrowser(const QUrl &url);

} // namespace gx
