#pragma once

#include "platform/DialogService.h"

#include <QPointer>

class QWidget;

namespace vellumo {

// QFileDialog, window-modal on `parent`, never run in a nested event loop.
// The dialog service below it knows no widgets: it is handed this backend.
class QtFileDialogBackend : public FileDialogBackend
{
public:
    explicit QtFileDialogBackend(QWidget* parent = nullptr);

    QFuture<QStringList> open(const OpenDialogOptions& options) override;
    QFuture<QString> save(const SaveDialogOptions& options) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace vellumo
