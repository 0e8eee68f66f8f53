#include "shell/QtFileDialogBackend.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QListView>
#include <QLocale>
#include <QPointer>
#include <QPromise>
#include <QTreeView>

namespace vellumo {

namespace {

// Qt's file model writes sizes and dates in the system's locale whatever
// the interface speaks (and the system of a booth's computer is often left
// in English); these columns are written again in the program's locale,
// which follows the interface (ProgramLocale).
class InterfaceLocaleFiles : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case SIZE_COLUMN:
            return files->isDir(source) ? QString() : QLocale().formattedDataSize(files->size(source));
        case DATE_COLUMN:
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }

    // The columns of Qt's file model.
    static constexpr int NAME_COLUMN = 0;
    static constexpr int SIZE_COLUMN = 1;
    static constexpr int DATE_COLUMN = 3;
};

// The detail view's name takes the room the other columns leave; each of
// those is as wide as its longest text, so that no size or type is cut.
// The places on the left ("Computer", the home folder) show whole too.
void fitColumns(QFileDialog* dialog)
{
    if (auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        for (int column = 0; column < header->count(); ++column)
            header->setSectionResizeMode(column,
                column == InterfaceLocaleFiles::NAME_COLUMN ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }
    if (auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"))) {
        constexpr int ROOM = 8; // beside the icon and the text
        places->setMinimumWidth(static_cast<QAbstractItemView*>(places)->sizeHintForColumn(0) + 2 * places->frameWidth() + ROOM);
    }
}

QStringList nameFilters(const std::vector<DialogFilter>& filters)
{
    QStringList out;
    for (const DialogFilter& f : filters) {
        QStringList patterns;
        for (const QString& ext : f.extensions)
            patterns.append(ext == QLatin1String("*") ? QStringLiteral("*") : QStringLiteral("*.") + ext);
        out.append(f.name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    return out;
}

QFileDialog* makeDialog(QWidget* parent, const QString& title, const QString& defaultPath,
    const std::vector<DialogFilter>& filters)
{
    auto* dialog = new QFileDialog(parent, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setProxyModel(new InterfaceLocaleFiles(dialog));
    fitColumns(dialog);
    // Room for a file's whole name beside its size, type and date, as far
    // as the window allows.
    QSize room(900, 560);
    if (parent)
        room = room.boundedTo(parent->window()->size() - QSize(32, 32));
    dialog->resize(dialog->size().expandedTo(room));
    if (!filters.empty())
        dialog->setNameFilters(nameFilters(filters));
    if (!defaultPath.isEmpty()) {
        const QFileInfo info(defaultPath);
        if (info.isDir()) {
            dialog->setDirectory(defaultPath);
        } else {
            dialog->setDirectory(info.absolutePath());
            dialog->selectFile(info.fileName());
        }
    }
    return dialog;
}

// Ends `promise` once with what the dialog ended with; a dialog destroyed
// without an answer counts as cancelled.
template <typename T, typename Pick>
QFuture<T> finishWith(QFileDialog* dialog, Pick pick)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    auto done = std::make_shared<bool>(false);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, promise, done, pick](int result) {
        if (*done)
            return;
        *done = true;
        promise->addResult(result == QDialog::Accepted ? pick(dialog) : T());
        promise->finish();
    });
    QObject::connect(dialog, &QObject::destroyed, [promise, done] {
        if (*done)
            return;
        *done = true;
        promise->addResult(T());
        promise->finish();
    });
    dialog->open();
    return promise->future();
}

} // namespace

QtFileDialogBackend::QtFileDialogBackend(QWidget* parent)
    : m_parent(parent)
{
}

QFuture<QStringList> QtFileDialogBackend::open(const OpenDialogOptions& options)
{
    QFileDialog* dialog = makeDialog(m_parent, options.title, options.defaultPath, options.filters);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (options.directory) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog->setFileMode(options.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    return finishWith<QStringList>(dialog, [](QFileDialog* d) { return d->selectedFiles(); });
}

QFuture<QString> QtFileDialogBackend::save(const SaveDialogOptions& options)
{
    QFileDialog* dialog = makeDialog(m_parent, options.title, options.defaultPath, options.filters);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!options.filters.empty() && !options.filters.front().extensions.isEmpty()
        && options.filters.front().extensions.front() != QLatin1String("*"))
        dialog->setDefaultSuffix(options.filters.front().extensions.front());
    return finishWith<QString>(dialog, [](QFileDialog* d) {
        const QStringList files = d->selectedFiles();
        return files.isEmpty() ? QString() : files.front();
    });
}

} // namespace vellumo
