#pragma once

#include <QPointer>
#include <QWidget>

#include "update/UpdatePrompt.h"

namespace gx {

// The update boxes as message boxes that do not block the window, and the
// progress on the main window's status line.
class QtUpdatePrompt final : public UpdatePrompt
{
public:
    explicit QtUpdatePrompt(QWidget *owner);
    void askToInstall(const QString &question, std::function<void(bool installNow)> answer) override;
    void showNotInstalled(const QString &text) override;
    void showProgress(const QString &text) override;

private:
    QPointer<QWidget> m_owner;
};

// Test builds only: answers the question at once and writes the warning to
// the error output, so the real program can be driven through an update.
class AnsweringUpdatePrompt final : public UpdatePrompt
{
public:
    explicit AnsweringUpdatePrompt(bool installNow);
    void askToInstall(const QString &question, std::function<void(bool installNow)> answer) override;
    void showNotInstalled(const QString &text) override;
    void showProgress(const QString &text) override;

private:
    bool m_installNow;
};

} // namespace gx
