/*
 * Builds the opener that the toolbar and home screen call: a callable that keeps the services and,
 * on each call, completes the request and opens the new-project dialog with the shared
 * collections, pictures and galerie model.
 */
#include "newproject/gallery/NewProjectOpener.h"

#include "newproject/gallery/NewProjectDialog.h"

namespace vellumo {

ToolbarLaunchers::Opener<NewProjectRequest> newProjectOpener(NewProjectServices services)
{
    return [services = std::move(services)](QWidget* owner, NewProjectRequest request) -> QWidget* {
        // A request's own creation callbacks win; the services' callbacks only fill the ones it
        // leaves empty.
        if (!request.onCreateFromCollection)
            request.onCreateFromCollection = services.createFromCollection;
        if (!request.onCreateFromCollectionScreen)
            request.onCreateFromCollectionScreen = services.createFromCollectionScreen;
        if (!request.onCreateFromCollectionVideo)
            request.onCreateFromCollectionVideo = services.createFromCollectionVideo;
        NewProjectDialog::Context context;
        context.request = std::move(request);
        context.collections = services.collections;
        context.pictures = services.pictures;
        context.galerie = services.galerie;
        return NewProjectDialog::open(owner, std::move(context));
    };
}

} // namespace vellumo
