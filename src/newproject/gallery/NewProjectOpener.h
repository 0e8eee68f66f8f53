#pragma once

// How the page root hands the new-project dialog to the screens that open
// it (the toolbar through ToolbarLaunchers, the home screen through its
// actions): one opener made from the services the dialog reads.

#include "editor/launchers/ToolbarLaunchers.h"
#include "newproject/gallery/GalleryPage.h"

#include <QFuture>
#include <QString>

#include <functional>

namespace vellumo {

class GalerieNouveauProjetModel;
class TemplateCollections;

struct NewProjectServices
{
    TemplateCollections* collections = nullptr;
    GalleryPictures pictures;
    GalerieNouveauProjetModel* galerie = nullptr;
    // The creations from collection items, for a caller whose request
    // leaves them out.
    std::function<QFuture<bool>(const QString& slug, const QString& templateId)> createFromCollection;
    std::function<QFuture<bool>(const QString& slug, const QString& formatId)> createFromCollectionScreen;
    std::function<QFuture<bool>(const QString& slug, const QString& formatId)> createFromCollectionVideo;
};

ToolbarLaunchers::Opener<NewProjectRequest> newProjectOpener(NewProjectServices services);

} // namespace vellumo
