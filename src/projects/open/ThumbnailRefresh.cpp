/*
 * Renders a project's thumbnail from a template and saves the PNG, both through futures whose
 * continuations are bound to a context object. refresh numbers each request per project in
 * m_latest, and when a render finishes its PNG is saved only if no later refresh of that project
 * started meanwhile. Failures of the render or the save go to avertir, which only logs them.
 * rendering and storingIn build the two callbacks from a renderer and a library thread.
 */
#include "projects/open/ThumbnailRefresh.h"

#include "core/Timeouts.h"
#include "database/Database.h"
#include "database/LibraryThread.h"
#include "projects/ProjectThumbnails.h"
#include "core/Futures.h"
#include "render/RenderFonts.h"
#include "render/Renderer.h"

#include <QDebug>

namespace vellumo {

namespace {

void avertir(const std::exception_ptr& error)
{
    qWarning().noquote() << QStringLiteral("[Vellumo:Thumbnail] Génération de miniature échouée :") << errorMessage(error);
}

} // namespace

ThumbnailRefresh::ThumbnailRefresh(Render render, Save save, QObject* context)
    : m_render(std::move(render))
    , m_save(std::move(save))
    , m_context(context)
{
}

void ThumbnailRefresh::refresh(const QString& projectId, const Template& document)
{
    if (!m_context || projectId.isEmpty() || !m_render)
        return;
    // Example: two refreshes of one project get numbers 1 and 2; if render 1 finishes after
    // refresh 2 began, m_latest holds 2 and that PNG is dropped.
    const quint64 number = ++m_latest[projectId];
    // The template is captured by value, so the lambda keeps its own copy apart from the caller's.
    const std::function<QFuture<QByteArray>()> render = [this, document] { return m_render(document); };
    whenSettled(
        futureOfCall(render), m_context.data(),
        [this, projectId, number](const QByteArray& png) {
            if (m_latest.value(projectId) != number)
                return;
            const std::function<QFuture<void>()> save = [this, projectId, png] { return m_save(projectId, png); };
            whenSettled(futureOfCall(save), m_context.data(), [] {}, &avertir);
        },
        &avertir);
}

ThumbnailRefresh::Render ThumbnailRefresh::rendering(LayoutRenderer& renderer)
{
    return [&renderer](const Template& document) {
        return renderer.renderThumbnail(document, THUMBNAIL_SIDE, politiquePolices("miniatureApresSauvegarde"));
    };
}

ThumbnailRefresh::Save ThumbnailRefresh::storingIn(
    LibraryThread& library, std::shared_ptr<const ProjectThumbnails> thumbnails)
{
    // The library is captured by reference and must outlive every Save made here; the thumbnails
    // store is shared with each call.
    return [&library, thumbnails](const QString& projectId, const QByteArray& png) {
        return library.runStore(
            [thumbnails, projectId, png](Database& db) { thumbnails->saveThumbnail(db, projectId, png); });
    };
}

} // namespace vellumo
