#pragma once

#include "document/Template.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace vellumo {

class LayoutRenderer;
class LibraryThread;
class ProjectThumbnails;

// Renders a project's thumbnail after a save and stores it, in the
// background. Only the latest refresh of a project is stored: an older
// render that finishes late is dropped rather than replacing a newer
// thumbnail. A failure is logged as "[Vellumo:Thumbnail] Génération de
// miniature échouée :" and changes nothing else.
class ThumbnailRefresh
{
public:
    using Render = std::function<QFuture<QByteArray>(const Template& document)>;
    using Save = std::function<QFuture<void>(const QString& projectId, const QByteArray& png)>;

    // Continuations run on `context`'s thread and stop when it goes.
    ThumbnailRefresh(Render render, Save save, QObject* context);

    void refresh(const QString& projectId, const Template& document);

    // The renderer's thumbnail with the font policy of a thumbnail after a
    // save.
    static Render rendering(LayoutRenderer& renderer);
    // saveThumbnail of `thumbnails` on the library thread.
    static Save storingIn(LibraryThread& library, std::shared_ptr<const ProjectThumbnails> thumbnails);

private:
    Render m_render;
    Save m_save;
    QPointer<QObject> m_context;
    QHash<QString, quint64> m_latest;
};

} // namespace vellumo
