#pragma once

// The background variants of a collection's pattern: when the pattern's
// background is a catalogue piece of a "formats" group, every background of
// that group is prepared as an image element, and the resolver hands the
// adaptation the variant whose orientation is nearest the target canvas.
// Never fails: a missing or unreadable piece means no resolver (the
// adaptation then scales the background itself) or one variant fewer.
//
//   whenSettled(fondResolver(pattern, fondServicesFor(elements, queue, files)), widget, "fond",
//       [](BackgroundResolver r) { … }, [](const std::exception_ptr& error) { … });

#include "core/ImageSource.h"
#include "document/Template.h"
#include "editor/state/FormatAdaptation.h"
#include "library/LibraryElement.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace vellumo {

class ElementsRepository;
class FileSystemService;
class PieceQueue;

struct FondServices
{
    std::function<QFuture<std::optional<LibraryElement>>(const QString& id)> getElement;
    // Every element of kind "background".
    std::function<QFuture<LibraryElements>()> listBackgrounds;
    // The piece's image made present, read as a data URL (held as the
    // file's bytes).
    std::function<QFuture<ImageSourcePtr>(const LibraryElement& piece)> readPieceDataUrl;
    // Where pieces are read and prepared; inside the calls when null.
    QThreadPool* workers = nullptr;
};

FondServices fondServicesFor(ElementsRepository& elements, PieceQueue& queue,
    std::shared_ptr<const FileSystemService> files, QThreadPool* workers);

// The first image with a catalogElementId that is marked as the background
// or covers at least 85 % of the canvas; null when there is none.
const Element* findCatalogueBackground(const Template& document);

// An empty function when there is nothing to resolve with. Call from the
// interface thread.
QFuture<BackgroundResolver> fondResolver(const Template& source, const FondServices& services);

} // namespace vellumo
