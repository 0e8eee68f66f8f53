#pragma once

// Where the library keeps its files, and the one way a path that came from
// the catalogue server or a stored row becomes a path on disk.

#include "library/LibraryElement.h"

#include <QString>

#include <optional>

namespace vellumo {

inline constexpr char CATALOGUE_THUMBNAILS_FOLDER[] = "thumbnails";
inline constexpr char MES_ELEMENTS_THUMBNAILS_FOLDER[] = "thumbnails";
inline constexpr char MES_ELEMENTS_MANIFEST[] = "manifest.json";

// <application data>/Vellumo/catalogue: the mirror of the catalogue server.
QString getCatalogueDir();
// <Documents>/Vellumo/mes-elements: the images the user imported.
QString getMesElementsDir();

// Whether `relative` may be joined under a folder: no empty, ".", ".."
// segment, no absolute or drive path, no backslash, no NUL.
bool isSafeRelativePath(const QString& relative);

// `relative` under the catalogue folder; empty when it would leave it.
std::optional<QString> catalogueFilePath(const QString& relative);

// The thumbnail the program generates for a catalogue piece; empty for an
// id that cannot be a file name.
std::optional<QString> generatedThumbnailPath(const QString& id);

// The absolute path of the element's image: under the catalogue folder for
// a catalogue piece, its own path for a user element. Empty when a
// catalogue path would leave the folder, or when a user element's stored
// path does not lie in the mes-elements folder.
std::optional<QString> pieceLocalPath(const LibraryElement& element);

// `path` when it lies inside `folder` (after cleaning); empty otherwise.
std::optional<QString> pathInside(const QString& folder, const QString& path);

} // namespace vellumo
