#pragma once

#include <functional>

#include <QString>

#include "app/Result.h"

namespace gx {

// The two boxes of the update loop and its progress line. None may hold the
// UI thread: the answer comes back through the callback.
class UpdatePrompt
{
public:
    virtual ~UpdatePrompt() = default;
    // "Update ready": calls `answer(true)` for "Update now", false for "Later" or closed.
    virtual void askToInstall(const QString &question, std::function<void(bool installNow)> answer) = 0;
    // "Update not installed".
    virtual void showNotInstalled(const QString &text) = 0;
    // What the update is doing now; an empty text when it is done.
    virtual void showProgress(const QString &text) = 0;
};

// Puts the downloaded, verified release in place and starts it.
class UpdateInstaller
{
public:
    virtual ~UpdateInstaller() = default;
    // Worker thread: the release in place of the program's folder, the old
    // folder kept aside. The failure is a short description; the folder is
    // then as it was.
    virtual Result<Done> install(const QString &verifiedArchive) = 0;
    // UI thread, after install(): starts the new program and answers once it
    // has taken over (this program is then on its way out) or has failed to
    // start (the old folder is then back in place, unless folderIntact() says
    // otherwise).
    virtual void startNewCopy(std::function<void(Result<Done>)> done) = 0;
    // False only when a failed update could not put the old folder back.
    virtual bool folderIntact() const = 0;
};

QString updateQuestion(const QString &currentVersion, const QString &newVersion);
QString updateNotInstalledText(const QString &description);
QString updateBrokeFolderText(const QString &description);

} // namespace gx
