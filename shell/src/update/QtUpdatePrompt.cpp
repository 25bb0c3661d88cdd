/*
 * Shows the update question, the failure notice and the progress, once with Qt widgets and once on
 * the error output with a preset answer. Both forms give the answer through a callback after
 * askToInstall() has returned, so a caller must not expect it within the call.
 */
#include "update/QtUpdatePrompt.h"

#include <iostream>

#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

namespace gx {

QtUpdatePrompt::QtUpdatePrompt(QWidget *owner) : m_owner(owner) {}

void QtUpdatePrompt::askToInstall(const QString &question, std::function<void(bool installNow)> answer)
{
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Update ready"), question,
                                QMessageBox::NoButton, m_owner);
    QPushButton *now = box->addButton(QStringLiteral("Update now"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
    box->setDefaultButton(now);
    // Nobody keeps a pointer to the box, so it frees itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    // finished also comes when the box is closed by Escape or its frame. Only a click on `now`
    // counts as yes; other ways of closing answer false, so the caller still hears back.
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, now, answer = std::move(answer)](int) { answer(box->clickedButton() == now); });
    box->show();
}

void QtUpdatePrompt::showNotInstalled(const QString &text)
{
    auto *box =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Update not installed"), text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void QtUpdatePrompt::showProgress(const QString &text)
{
    // m_owner turns null once the widget is destroyed, and the cast also yields null for a widget
    // that is no main window; both leave the progress unshown.
    auto *window = qobject_cast<QMainWindow *>(m_owner.data());
    if (!window)
        return;
    if (text.isEmpty())
        window->statusBar()->clearMessage();
    else
        window->statusBar()->showMessage(text);
}

AnsweringUpdatePrompt::AnsweringUpdatePrompt(bool installNow) : m_installNow(installNow) {}

void AnsweringUpdatePrompt::askToInstall(const QString &question, std::function<void(bool installNow)> answer)
{
    std::cerr << "update ready: " << question.toStdString() << '\n' << std::flush;
    // A zero timer delivers the answer from the event loop, in the same order as a real box would.
    QTimer::singleShot(0, [answer = std::move(answer), now = m_installNow] { answer(now); });
}

void AnsweringUpdatePrompt::showNotInstalled(const QString &text)
{
    std::cerr << "update not installed: " << text.toStdString() << '\n' << std::flush;
}

void AnsweringUpdatePrompt::showProgress(const QString &text)
{
    if (!text.isEmpty())
        std::cerr << "update progress: " << text.toStdString() << '\n' << std::flush;
}

} // namespace gx
