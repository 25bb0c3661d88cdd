#include "files/QtSavePlaceDialog.h"

#include <memory>
#include <mutex>

#include <QCoreApplication>
#include <QFileDialog>
#include <QThread>

#include "app/Stopping.h"

namespace gx {

namespace {

struct Choice
{
    std::mutex mutex;
    bool answered = false;
    std::optional<QUrl> place;
};

} // namespace

QtSavePlaceDialog::QtSavePlaceDialog(QWidget *owner) : m_owner(owner) {}

std::optional<QUrl> QtSavePlaceDialog::ask(const FileKind &kind, const QString &fileName)
{
    auto choice = std::make_shared<Choice>();
    auto show = [choice, kind, fileName, owner = m_owner] {
        std::optional<QUrl> chosen;
        if (!isStopping()) {
            QFileDialog dialog(owner, kind.dialogTitle);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setNameFilter(QStringLiteral("%1 (*.%2)").arg(kind.filterName, kind.extension));
            // A bare name gets the kind's extension inside the dialog, so the
            // dialog's own question about replacing a file sees the real name.
            dialog.setDefaultSuffix(kind.extension);
            dialog.selectFile(fileName);
            dialog.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
            if (dialog.exec() == QDialog::Accepted && !dialog.selectedUrls().isEmpty() && !isStopping())
                chosen = dialog.selectedUrls().first();
        }
        const std::lock_guard lock(choice->mutex);
        choice->place = chosen;
        choice->answered = true;
    };
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        show();
        return choice->place;
    }
    // Never a blocking hand-over: once the program stops, the UI thread runs
    // no more events and the worker must not wait for one.
    QMetaObject::invokeMethod(QCoreApplication::instance(), show, Qt::QueuedConnection);
    const bool answered = waitUntil(
        [&choice] {
            const std::lock_guard lock(choice->mutex);
            return choice->answered;
        },
        std::chrono::milliseconds::zero());
    if (!answered)
        return std::nullopt;
    const std::lock_guard lock(choice->mutex);
    return choice->place;
}

} // namespace gx
