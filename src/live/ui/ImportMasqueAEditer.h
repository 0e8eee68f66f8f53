#pragma once

// Brings a mask of the live engine into the editor as a new project: asked
// for by an import-mask link, or by an open link whose project is missing
// and that carried a fallback mask. The home screen mounts it (a strip of
// banners) and sets it ready once its project list is loaded; it then takes
// the pending import, fetches and analyses the mask off the interface
// thread, opens the rebuilt layout as a draft, remembers which engine mask
// it came from and leaves a publish request for that event, so that the
// publish dialog offers to replace the mask.
//
// One opening at a time; a request that comes meanwhile is dropped.

#include "document/ProjectFile.h"
#include "live/LiveEngineClient.h"
#include "live/MaskReference.h"
#include "projects/open/ProjectMetadata.h"

#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QThreadPool;

namespace vellumo {

class DeepLinkModel;

class ImportMasqueAEditer : public QWidget
{
    Q_OBJECT

public:
    struct Dependencies
    {
        DeepLinkModel* deepLinks = nullptr;
        std::function<std::optional<LiveEngineClient>()> engine;
        // The open project's newProjectFromTemplate: false when the user kept
        // the current project.
        std::function<QFuture<bool>(const ProjectFile&, const NewFromTemplateOptions&)> newProjectFromTemplate;
        // Shows the editor.
        std::function<void()> showEditor;
        // New ids for the rebuilt layout; random when empty.
        std::function<std::string()> newId;
        // Where the mask's pixels are worked; inside the call when null.
        QThreadPool* workers = nullptr;
    };

    explicit ImportMasqueAEditer(Dependencies dependencies, QWidget* parent = nullptr);

    bool pret() const { return m_pret; }
    void setPret(bool pret);
    bool opening() const { return m_opening; }

signals:
    // An opening ended, whatever its outcome.
    void openingFinished(bool opened);

private:
    void take();
    void open(const MaskReference& reference);
    void fail(const std::exception_ptr& error);
    void finish(bool opened);
    void showAlert(const QString& raisonKey);

    Dependencies m_deps;
    bool m_pret = false;
    bool m_opening = false;
    QLabel* m_status = nullptr;
    QWidget* m_alert = nullptr;
    QLabel* m_alertText = nullptr;
};

} // namespace vellumo
