#pragma once

#include "platform/DialogService.h"

#include <QPointer>

class QWidget;

namespace vellumo {

// QFileDialog, window-modal on `parent`, never run in a nested event loop.
// The dialog service below it knows no widgets: it is handed this backend.
// Where Qt draws the dialog itself, its texts are Qt's in the interface's
// language (ProgramLocale), its sizes and dates are written in the
// program's locale, and its columns fit their content.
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
