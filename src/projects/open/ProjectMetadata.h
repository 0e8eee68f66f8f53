#pragma once

// The rules that make the files and documents of the open project: the
// metadata of its next write, a blank document, a copy of a template, and
// the format name recorded when a project is created. Pure functions.

#include "core/Json.h"
#include "document/Canvas.h"
#include "document/Enums.h"
#include "document/ProjectFile.h"
#include "document/Template.h"

#include <QString>

#include <optional>
#include <string>

namespace vellumo {

// The metadata of the next write of `document`. With a current project:
// its metadata, every field carried (the sent events too), updated_at now.
// Without one: the document's id, name and content type, created_at and
// updated_at now, author "", event_code null, no tags.
Json buildMetadata(const Template& document, const std::optional<ProjectFile>& current, const FileStamps& stamps);

struct BlankDocumentOptions
{
    double width = 1200;
    double height = 1800;
    bool twoCut = false;
    ContentType contentType = ContentType::Layout;
};

// A document with no elements on a white canvas of the given size, under a
// new id and `name` (the text of "newProject.defaultName").
Template nouveauDocument(const BlankDocumentOptions& options, const std::string& name, const FileStamps& stamps);

struct NewFromTemplateOptions
{
    std::optional<std::string> id;
    std::optional<std::string> name;
};

// A template made into a new draft: its own id (given or new) and name
// (given or `defaultName`), fresh times, status "draft", no event code; the
// other metadata and the body kept.
ProjectFile copieDepuisModele(const ProjectFile& source, const NewFromTemplateOptions& options,
    const std::string& defaultName, const FileStamps& stamps);

// The id of the print format whose sides match the canvas, else
// "<width>x<height>".
QString formatDuCanevas(const Canvas& canvas);

} // namespace vellumo
