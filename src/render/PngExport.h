#pragma once

// What becomes of a render the user keeps: a PNG file chosen in the save
// dialog, an image on the clipboard, the refreshed thumbnail of a project
// file.

#include "document/ProjectFile.h"
#include "document/Template.h"
#include "render/RenderFonts.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QClipboard;
class QObject;
class QThreadPool;

namespace vellumo {

class DialogService;
class FileSystemService;

// The one filter of the PNG save dialog.
inline constexpr const char* PNG_FILTER_NAME = "Image PNG";

// Offers to save `png` under `defaultName` in the pictures folder (or where
// the last PNG was saved), then writes it through the file service on
// `workers` (inside the call without it). True once written, false when the
// user cancelled; a failure of the dialog or of the write ends the future.
QFuture<bool> savePngAs(DialogService& dialogs, std::shared_ptr<const FileSystemService> files,
    const QByteArray& png, const QString& defaultName, QThreadPool* workers = nullptr);

// The translation key that tells why savePngAs could not write: the full
// disk, the read-only disk or the folder the system refuses, else `general`.
QString pngWriteFailureKey(const std::exception_ptr& error, const char* general);

// savePngAs bound to its services, as dialogs are handed it.
using PngSaver = std::function<QFuture<bool>(const QByteArray& png, const QString& defaultName)>;
PngSaver pngSaver(
    std::shared_ptr<DialogService> dialogs, std::shared_ptr<const FileSystemService> files, QThreadPool* workers);

// Puts the image on the clipboard, with the PNG bytes under "image/png" so
// that programs that take them get the exact file. False when there is no
// clipboard or it did not take the image; never throws.
bool copyPngToClipboard(const QImage& image, const QByteArray& png, QClipboard* clipboard);
// The same on the application's clipboard.
bool copyPngToClipboard(const QImage& image, const QByteArray& png);

// The missing font behind a failed render, if that is what it was.
std::optional<ErreurPoliceDuRendu> fontErrorOf(const std::exception_ptr& error);

// Stores a thumbnail (saveThumbnail on the library thread, in the program).
using ThumbnailStore = std::function<QFuture<void>(const QString& projectId, const QByteArray& png)>;
// Makes a thumbnail of a document (the program's: the renderer's thumbnail
// at the default side, fonts required).
using ThumbnailMaker = std::function<QFuture<QByteArray>(const Template& document)>;

// Renders the file's thumbnail with `make` and stores it under its metadata id. True
// once stored. ErreurPoliceDuRendu ends the future, so that a caller making
// a series can stop it; any other failure is logged as a warning made of
// `logPrefix`, `logContext` and the error, and answers false.
// The steps run on `context` (the page whose services `store` reaches):
// once it is gone nothing more is stored and the future ends cancelled.
QFuture<bool> refreshProjectThumbnail(const ProjectFile& file, const QString& logPrefix, const QString& logContext,
    ThumbnailStore store, ThumbnailMaker make, QObject* context);

} // namespace vellumo
