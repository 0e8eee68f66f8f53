#include "platform/DialogService.h"

#include "config/ServiceError.h"
#include "core/Futures.h"
#include "platform/PlatformPaths.h"

#include <QFileDialog>
#include <QDir>
#include <QFileInfo>

namespace vellumo {

namespace {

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

QString dialogStartFolder(DialogStartFolder kind, const QString& lastPick)
{
    const auto isFolder = [](const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); };
    if (isFolder(lastPick))
        return lastPick;
    if (kind == DialogStartFolder::Pictures && isFolder(PlatformPaths::pictures()))
        return PlatformPaths::pictures();
    if (isFolder(PlatformPaths::documents()))
        return PlatformPaths::documents();
    return PlatformPaths::home();
}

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

DialogService::DialogService(std::shared_ptr<const CapabilitySet> capabilities,
    std::shared_ptr<FileAccessGrants> grants, std::shared_ptr<FileDialogBackend> backend, QString window)
    : m_gate(std::move(capabilities), QStringLiteral("dialog"), std::move(window))
    , m_grants(std::move(grants))
    , m_backend(std::move(backend))
    , m_lastPicks(std::make_shared<std::map<DialogStartFolder, QString>>())
{
}

QFuture<QStringList> DialogService::open(const OpenDialogOptions& options)
{
    try {
        m_gate.require(QStringLiteral("open"));
    } catch (const ServiceError& e) {
        return failedFuture<QStringList>(e);
    }
    const bool directory = options.directory;
    const DialogStartFolder kind = options.startIn;
    OpenDialogOptions shown = options;
    if (kind != DialogStartFolder::Unset && shown.defaultPath.isEmpty())
        shown.defaultPath = dialogStartFolder(kind, (*m_lastPicks)[kind]);
    return mapFuture(m_backend->open(shown),
        [grants = m_grants, lastPicks = m_lastPicks, directory, kind](QStringList paths) {
            if (kind != DialogStartFolder::Unset && !paths.isEmpty())
                (*lastPicks)[kind] = directory ? paths.front() : QFileInfo(paths.front()).absolutePath();
            if (grants) {
                for (const QString& p : paths) {
                    if (directory)
                        grants->grantFolder(p);
                    else
                        grants->grantFile(p);
                }
            }
            return paths;
        });
}

QFuture<QString> DialogService::save(const SaveDialogOptions& options)
{
    try {
        m_gate.require(QStringLiteral("save"));
    } catch (const ServiceError& e) {
        return failedFuture<QString>(e);
    }
    return mapFuture(m_backend->save(options), [grants = m_grants](QString path) {
        if (grants && !path.isEmpty())
            grants->grantFile(path);
        return path;
    });
}

} // namespace vellumo
