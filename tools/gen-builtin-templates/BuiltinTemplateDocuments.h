#pragma once

// The documents of the built-in templates, composed from the index: what the
// generator writes under resources/assets/templates/ and the tests compare.
//
// The output is stable: ids are name-based UUIDs and the times fixed, so
// running the generator again changes no byte unless the index changed.

#include "document/ProjectFile.h"
#include "newproject/TemplateCatalogEntry.h"

#include <QString>

#include <string>

namespace vellumo {

// Zone pixels are the index fractions times the canvas side, rounded to the
// nearest multiple of 5 px (every zone stays within 2.5 px of the fraction).
double snapToFive(double fraction, double side);

// The document of one entry.
ProjectFile builtinTemplateDocument(const TemplateCatalogEntry& entry);
std::string builtinTemplateText(const TemplateCatalogEntry& entry);

// Writes the document of every index entry to `folder`/<file>, creating the
// format folders. Throws std::runtime_error naming the file that could not
// be written. Answers how many were written.
int writeBuiltinTemplates(const QString& folder);

} // namespace vellumo
