#pragma once

// The library's search folding, filters and sort orders: pure functions,
// shared by the store's listing and by screens filtering what they hold.

#include "library/LibraryElement.h"

#include <QString>

namespace vellumo {

// Canonical decomposition, every character with the Unicode Diacritic
// property removed, lower case: "Étoile" and "etoile" fold alike.
QString foldForSearch(const QString& text);

// Tests the filters in order (source, kind, category, collection or
// included ids, destination, tintable, orientation, family, favourite, the
// five tag lists, search); the first failing one answers false.
bool matchesElementFilters(const LibraryElement& element, const ElementFilters& filters);

// A sorted copy: "recent" (last use, latest first, never used last), "name"
// (folded names by code unit) or "catalog" (sort_order, unset last) for any
// other value; ties by id.
LibraryElements sortElements(LibraryElements elements, const QString& sort = QStringLiteral("catalog"));

} // namespace vellumo
