/*
 * Takes a finished PNG to a file, the clipboard or a project's stored thumbnail. savePngAs asks
 * the dialog service for a path, then maps that future onto a write through the file service, on
 * `workers` when given. pngSaver only binds the services for later calls. refreshProjectThumbnail
 * chains two futures, the render and then the store, behind one shared promise, and sends every
 * failure through one handler.
 */
#include "render/PngExport.h"

#include "core/Json.h"
#include "core/Timeouts.h"
#include "platform/DialogService.h"
#include "platform/FileSystemService.h"
#include "platform/WriteFailureTexts.h"
#include "render/Renderer.h"
#include "core/Futures.h"

#include <QThreadPool>
#include <QClipboard>
#include <QDebug>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QPromise>

namespace vellumo {

QFuture<bool> savePngAs(DialogService& dialogs, std::shared_ptr<const FileSystemService> files,
    const QByteArray& png, const QString& defaultName, QThreadPool* workers)
{
    SaveDialogOptions options;
    options.defaultPath = defaultName;
    options.startIn = DialogStartFolder::Pictures;
    options.filters = {DialogFilter{QString::fromLatin1(PNG_FILTER_NAME), {QStringLiteral("png")}}};
    // The write blocks: it goes to the worker pool, never the interface thread.
    auto write = [files = std::move(files), png](const QString& path) {
        // An empty path answers false and writes nothing.
        if (path.isEmpty())
            return false;
        // Through a temporary beside it: a full disk, a stick pulled out or
        // a close that cannot wait leaves an earlier export of that name
        // whole, never a cut PNG.
        ReplaceOptions options;
        // The file service calls this when it writes to the path directly instead of through the
        // temporary. It only logs, and it holds `path` by reference, which outlives the
        // replaceFile call.
        options.writingDirectly = [&path](const std::exception& refusal) {
            qWarning().noquote() << "[PngExport] Fichier temporaire hors des dossiers autorisés : écriture directe de"
                                 << path << refusal.what();
        };
        // A throw from replaceFile leaves the lambda and ends the future with that failure.
        files->replaceFile(path, png, options);
        return true;
    };
    // Qt would take its global pool for a null one.
    if (!workers)
        return mapFuture(dialogs.save(options), std::move(write));
    return mapOnPool(dialogs.save(options), workers, std::move(write));
}

QString pngWriteFailureKey(const std::exception_ptr& error, const char* general)
{
    // `general` leads the list and is the key used when the error is none of the three write
    // failures.
    return writeFailureText(
        {general, "export.echecPngDisquePlein", "export.echecPngLectureSeule", "export.echecPngAccesRefuse"}, error);
}

PngSaver pngSaver(
    std::shared_ptr<DialogService> dialogs, std::shared_ptr<const FileSystemService> files, QThreadPool* workers)
{
    return [dialogs = std::move(dialogs), files = std::move(files), workers](const QByteArray& png, const QString& name) {
        return savePngAs(*dialogs, files, png, name, workers);
    };
}

bool copyPngToClipboard(const QImage& image, const QByteArray& png, QClipboard* clipboard)
{
    // There must be at least the image or the PNG bytes to offer.
    if (!clipboard || (image.isNull() && png.isEmpty()))
        return false;
    try {
        // setMimeData takes ownership of `data`, so it is never deleted here.
        auto* data = new QMimeData;
        if (!image.isNull())
            data->setImageData(image);
        if (!png.isEmpty())
            data->setData(QStringLiteral("image/png"), png);
        clipboard->setMimeData(data);
        // setMimeData reports nothing, so the result comes from reading back what the clipboard
        // holds.
        const QMimeData* held = clipboard->mimeData();
        return held && (held->hasImage() || held->hasFormat(QStringLiteral("image/png")));
    } catch (...) {
        return false;
    }
}

bool copyPngToClipboard(const QImage& image, const QByteArray& png)
{
    // Without a QGuiApplication there is no clipboard, and the call answers false.
    return copyPngToClipboard(image, png, qobject_cast<QGuiApplication*>(QCoreApplication::instance())
            ? QGuiApplication::clipboard()
            : nullptr);
}

std::optional<ErreurPoliceDuRendu> fontErrorOf(const std::exception_ptr& error)
{
    try {
        // Rethrowing is how the captured exception's type is tested; any other type falls through
        // to nullopt.
        std::rethrow_exception(error);
    } catch (const ErreurPoliceDuRendu& font) {
        return font;
    } catch (...) {
    }
    return std::nullopt;
}

QFuture<bool> refreshProjectThumbnail(const ProjectFile& file, const QString& logPrefix, const QString& logContext,
    ThumbnailStore store, ThumbnailMaker make, QObject* context)
{
    // The promise is shared because `fail` and both completion callbacks hold it; it is started at
    // once so the caller gets a running future.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> answer = promise->future();
    auto fail = [promise, logPrefix, logContext](std::exception_ptr error) {
        if (fontErrorOf(error)) {
            // A font error ends the future as an exception rather than as false.
            promise->setException(error);
            promise->finish();
            return;
        }
        qWarning().noquote() << logPrefix << logContext << errorMessage(error);
        promise->addResult(false);
        promise->finish();
    };
    try {
        const Template document = projectFileToTemplate(file);
        const QString id = QString::fromStdString(jsonStringOr(file.metadata, "id", ""));
        // A missing maker becomes an exception so that it reaches `fail` like any other failure.
        if (!make)
            throw RenderError("no renderer");
        QFuture<QByteArray> rendered = make(document);
        whenSettled(
            rendered, context,
            [promise, fail, id, store = std::move(store), context](const QByteArray& png) {
                QFuture<void> stored;
                // `store` may throw before it returns a future; the catch sends that to `fail` so
                // it does not escape the callback.
                try {
                    stored = store(id, png);
                } catch (...) {
                    fail(std::current_exception());
                    return;
                }
                whenSettled(
                    stored, context,
                    [promise] {
                        promise->addResult(true);
                        promise->finish();
                    },
                    fail);
            },
            fail);
    } catch (...) {
        // This catches a throw from projectFileToTemplate, from reading the id or from `make`
        // itself.
        fail(std::current_exception());
    }
    return answer;
}

} // namespace vellumo
