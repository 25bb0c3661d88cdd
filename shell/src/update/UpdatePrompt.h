#pragma once

#include <functional>

#include <QString>

#include "app/Result.h"

namespace gx {

// The two boxes of the update loop. Neither may hold the UI thread: the
// answer comes back through the callback.
class UpdatePrompt
{
public:
    virtual ~UpdatePrompt() = default;
    // "Update ready": calls `answer(true)` for "Update now", false for "Later" or closed.
    virtual void askToInstall(const QString &question, std::function<void(bool installNow)> answer) = 0;
    // "Update not installed".
    virtual void showNotInstalled(const QString &text) = 0;
};

// Puts the downloaded, verified release in place and starts it.
class UpdateInstaller
{
public:
    virtual ~UpdateInstaller() = default;
    // On success the program is on its way out; the failure is a short description.
    virtual Result<Done> install(const QString &verifiedArchive) = 0;
};

QString updateQuestion(const QString &currentVersion, const QString &newVersion);
QString updateNotInstalledText(const QString &description);

} // namespace gx
