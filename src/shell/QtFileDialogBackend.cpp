#include "shell/QtFileDialogBackend.h"

#include "kit/I18n.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPointer>
#include <QPromise>
#include <QTranslator>

namespace vellumo {

namespace {

// Qt draws its own dialog where the desktop offers none; its buttons, labels
// and column headers are Qt's texts, in English unless Qt's translation of
// its base texts for the interface's language is installed. Done when a
// dialog is made, so the dialog speaks the language the interface speaks
// then. Without the translation files (Debian's qt6-translations-l10n) the
// dialog stays in English.
void followInterfaceLanguage()
{
    static QPointer<QTranslator> installed;
    static QString installedFor;
    const QString language = I18n::currentLanguage();
    if (installed && language == installedFor)
        return;
    installedFor = language;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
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
    followInterfaceLanguage();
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
