#pragma once

#include <QPointer>
#include <QWidget>

#include "files/SavePlace.h"

namespace gx {

// Qt's save dialog (the platform's own where it has one), owned by the main
// window. Shown on the UI thread; the calling worker waits for the choice.
class QtSavePlaceDialog final : public SavePlaceDialog
{
public:
    explicit QtSavePlaceDialog(QWidget *owner);
    std::optional<QUrl> ask(const FileKind &kind, const QString &fileName) override;

private:
    QPointer<QWidget> m_owner;
};

// Test builds only: every save dialog answered with one place, so the real
// program can be driven through a save.
class AnsweringSavePlaceDialog final : public SavePlaceDialog
{
public:
    explicit AnsweringSavePlaceDialog(QString path) : m_path(std::move(path)) {}
    std::optional<QUrl> ask(const FileKind &, const QString &) override
    {
        return QUrl::fromLocalFile(m_path);
    }

private:
    QString m_path;
};

} // namespace gx
