#pragma once

// How a library element is named on screen: catalogue pieces get a readable
// name built from their vocabulary tags, user images keep the name the user
// gave them. Pure functions over the element and the vocabulary.

#include "library/LibraryElement.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace vellumo {

class Vocabulary;

// Colours that say little about a background when it has a material.
inline constexpr const char* NEUTRAL_COLOURS[] = {"noir", "gris", "blanc"};

// The label of a fond type ("degrade", "texture", "lin", …).
using FondTypeLabeller = std::function<QString(const QString& type)>;

// The kind of texture a texture file is: the third "_"-separated part of its
// file name without extension, "texture" when there is none.
QString textureKindOf(const QString& base);

// The descriptive token of a background id: the collection prefix, a leading
// "fond_"/"background_", a trailing number and one orientation word removed,
// the rest with blanks for "_".
QString fondTokenOf(const QString& id, const QString& collectionId = {});

// The vocabulary's label of the token, else the token itself (a token the
// vocabulary lacks is logged once per run).
QString fondTokenLabel(const QString& token, const QString& language, const Vocabulary& vocabulary);

// The name shown for `element`. Without a usable vocabulary (or for a user
// element) the stored name.
QString composeElementName(const LibraryElement& element, const QString& language, const QString& backgroundWord,
    const FondTypeLabeller& fondTypeLabel, const Vocabulary* vocabulary);

// Names shared by several entries get " 01", " 02", … in list order.
QStringList numberDuplicateNames(const QStringList& names);

} // namespace vellumo
