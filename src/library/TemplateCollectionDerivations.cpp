/*
 * Builds new project files from an existing one. Each function converts the source project into a
 * Template, optionally adapts it to a built-in layout, a screen size or a video size, and converts
 * the result back with metadata that start from the given name.
 */
#include "library/TemplateCollectionDerivations.h"

namespace vellumo {

namespace {

// {name, ...metadata}: the given metadata may override the name and carry an id.
Json namedMetadata(const QString& name, const Json& metadata)
{
    // The name is written first so that a "name" key inside metadata overwrites it; metadata that
    // are not an object are ignored, leaving only the name.
    Json out = Json::object();
    out["name"] = name.toStdString();
    if (metadata.is_object())
        for (auto it = metadata.begin(); it != metadata.end(); ++it)
            jsonSet(out, it.key(), it.value());
    return out;
}

} // namespace

ProjectFile declinerSurGabarit(const ProjectFile& source, const ProjectFile& targetLayout, const QString& name,
    const Json& metadata, const BackgroundResolver& resolveBackground)
{
    const Template adapted
        = adaptToLayout(projectFileToTemplate(source), projectFileToTemplate(targetLayout), resolveBackground);
    return templateToProjectFile(adapted, namedMetadata(name, metadata));
}

ProjectFile declinerEnEcran(const ProjectFile& source, double width, double height, const QString& name,
    const Json& metadata, const BackgroundResolver& resolveBackground)
{
    // Unlike the video derivation below, which sets a content type and takes no resolver, the
    // screen derivation passes the background resolver on as given, even when it is empty.
    AdaptOptions options(width, height);
    options.resolveBackground = resolveBackground;
    return templateToProjectFile(adaptToScreen(projectFileToTemplate(source), options), namedMetadata(name, metadata));
}

ProjectFile declinerEnVideo(const ProjectFile& source, double width, double height, const QString& name,
    const Json& metadata)
{
    AdaptOptions options(width, height);
    options.contentType = ContentType::Video;
    return templateToProjectFile(adaptToSize(projectFileToTemplate(source), options), namedMetadata(name, metadata));
}

ProjectFile copierDocument(const ProjectFile& source, const QString& name, const Json& metadata)
{
    return templateToProjectFile(projectFileToTemplate(source), namedMetadata(name, metadata));
}

} // namespace vellumo
