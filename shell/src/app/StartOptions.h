#pragma once

#include <QString>
#include <QStringList>

namespace gx {

// What start-up may differ in. A release build always runs with the
// defaults: its arguments are never read. Test builds (identifier ending in
// ".test") read the --test-* options so the real program can be driven with
// pages, servers and keys made by the tests.
struct StartOptions
{
    QString pageDir;            // serve the pages from this folder instead of the embedded ones
    QString consoleLog;         // write the page's console lines to this file
    bool reportPainted = false; // log "painted <epoch ms>" once the start page has painted
    QString urlOpener;          // program started in place of the desktop's address opener
    QString backendOrigin;      // replaces the build's backend origin in the page policy
    QString extraOrigin;     // one more origin the main window may show (a page the program does not serve)
    QString updateUrl;       // replaces the build's update section
    QString updatePublicKey; // with updateUrl
    int updateFirstDelayMs = 8000;
    int updateIntervalMs = 21'600'000;
    QString updateAnswer; // "now" or "later": answers the update question without a box
    QString savePlace;    // answers every save dialog with this path, without a dialog
};

StartOptions readStartOptions(const QStringList &arguments);

} // namespace gx
