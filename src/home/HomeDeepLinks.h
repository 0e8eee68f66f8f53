#pragma once

// The open-project requests of links, as the home screen consumes them: once
// the library is listed, the pending project is looked up (the library
// first, then the project service) and opened in the editor, with the
// engine mask it came from remembered for publishing. A project that cannot
// be found hands its fallback mask to the mask-to-edit flow, or says so;
// while the library re-indexes its folder, a project not listed yet waits.
// Each step is traced in the links' log. Widget-free.

#include "live/MaskReference.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vellumo {

class DeepLinkModel;
class HomeLibraryModel;
class ProjectService;

class HomeDeepLinks : public QObject
{
    Q_OBJECT

public:
    struct Hooks
    {
        std::function<QFuture<void>(const QString& path)> open;
        std::function<void()> navigateToEditor;
        // A line of the links' trace.
        std::function<void(const QString&)> log;
    };

    HomeDeepLinks(DeepLinkModel& links, HomeLibraryModel& library, ProjectService& projects, Hooks hooks,
        QObject* parent = nullptr);

    // Looks at the pending request again (done at each change of the
    // request, the loaded state and the list).
    void check();

    bool projectNotFound() const { return m_notFound; }
    void dismissNotFound();

signals:
    void projectNotFoundChanged(bool shown);

private:
    // Handles the pending request once it can be looked up.
    void consider();
    void handle(const QString& id);
    void openPath(const QString& id, const QString& path, const std::optional<MaskReference>& mask);
    void notFound(const std::optional<MaskReference>& mask);
    void setNotFound(bool shown);
    void log(const QString& line) const;

    DeepLinkModel& m_links;
    HomeLibraryModel& m_library;
    ProjectService& m_projects;
    Hooks m_hooks;
    std::optional<QString> m_handling;
    bool m_announced = false;
    bool m_notFound = false;
};

} // namespace vellumo
