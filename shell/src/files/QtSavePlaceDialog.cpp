#include "files/QtSavePlaceDialog.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QThread>

namespace gx {

QtSavePlaceDialog::QtSavePlaceDialog(QWidget *owner) : m_owner(owner) {}

std::optional<QUrl> QtSavePlaceDialog::ask(const FileKind &kind, const QString &fileName)
{
    std::optional<QUrl> chosen;
    auto show = [&] {
        QFileDialog dialog(m_owner, kind.dialogTitle);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(QStringLiteral("%1 (*.%2)").arg(kind.filterName, kind.extension));
        dialog.selectFile(fileName);
        dialog.setWindowModality(m_owner ? Qt::WindowModal : Qt::ApplicationModal);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedUrls().isEmpty())
            chosen = dialog.selectedUrls().first();
    };
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        show();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), show, Qt::BlockingQueuedConnection);
    return chosen;
}

} // namespace gx
