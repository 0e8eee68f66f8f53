#pragma once

// The new-project dialog: where every project starts, from a design of a
// template collection, a blank layout or a canvas of any size, for print
// (NewProjectGallery) or for screens and videos (NewDigitalProjectGallery).
// It creates nothing itself: the screen that opens it hands the callbacks of
// a NewProjectRequest, which create through the open project and answer
// whether a project was made.
//
//   NewProjectDialog::open(toolbar, {request, &collections, pictures, &galerie});
//
// An overlay of the window's OverlayHost: Escape closes the enlarged view,
// else the dialog; Tab cycles inside it; nothing typed reaches the page.
// While a creation runs every control is disabled and a second start is
// ignored; a failure keeps the dialog open with an error line.

#include "document/ProjectFile.h"
#include "editor/launchers/ToolbarLaunchers.h"
#include "kit/Backdrop.h"
#include "newproject/TemplateCatalogEntry.h"
#include "newproject/gallery/GalleryPage.h"

#include <QFuture>
#include <QPointer>

#include <functional>
#include <optional>

class QButtonGroup;
class QLabel;
class QPushButton;
class QScrollArea;

namespace vellumo {

class GalerieNouveauProjetModel;
class NewDigitalProjectGallery;
class NewProjectGallery;
class OverlayBox;
class TemplateCollections;

class NewProjectDialog : public Backdrop
{
    Q_OBJECT
public:
    enum class Kind { Print, Screen, Video };

    struct Context
    {
        NewProjectRequest request;
        // Without them the dialog offers the built-in layouts and canvases only.
        TemplateCollections* collections = nullptr;
        // The pictures of collection items; empty frames without them.
        GalleryPictures pictures;
        // The AI request after creation; without it the AI button only creates.
        GalerieNouveauProjetModel* galerie = nullptr;
        // Loads a built-in layout's document; loadBuiltinTemplate when empty.
        std::function<QFuture<ProjectFile>(const TemplateCatalogEntry&)> loadTemplate;
        Kind initialKind = Kind::Print;
    };

    explicit NewProjectDialog(Context context, QWidget* parent = nullptr);
    ~NewProjectDialog() override;

    // Shows the dialog over `owner`'s window; it goes when `owner` goes.
    static NewProjectDialog* open(QWidget* owner, Context context);

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    GalleryPage* page() const;
    NewProjectGallery* printPage() const { return m_print; }
    NewDigitalProjectGallery* digitalPage() const { return m_digital; }
    QWidget* box() const;
    // The page's flow: a creation runs.
    bool isCreating() const;
    bool isZoomOpen() const { return m_zoom != nullptr; }
    QWidget* zoom() const { return m_zoom; }

    // The create and AI buttons.
    void create(bool withAi);
    void openZoom(QWidget* opener, const GalleryPage::EnlargedMaker& make);
    void closeZoom();
    // Asks the caller to close the dialog (onClose), else closes it.
    void requestClose();

protected:
    void backdropClicked() override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void buildFrame();
    void connectPage(GalleryPage* page);
    void placeBox();
    void refreshFrame();
    // One creation: the flow that started it and its number there.
    struct CreationRun
    {
        QPointer<GalleryFlow> flow;
        int request = 0;
        bool print = true;
        // Its answer: false keeps the dialog open with the error line.
        void answer(bool made) const;
    };
    void finishCreation(QFuture<bool> answer, std::optional<int> token, CreationRun run);
    void watchCollectionAnswer(QFuture<bool> answer, CreationRun run);
    bool isInside(const QObject* object) const;

    Context m_context;
    GalleryEnvironment m_env;
    Kind m_kind = Kind::Print;
    OverlayBox* m_box = nullptr;
    QButtonGroup* m_kinds = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_tabCollections = nullptr;
    QPushButton* m_tabBlank = nullptr;
    QPushButton* m_tabCanvas = nullptr;
    QWidget* m_header = nullptr;
    QWidget* m_tabs = nullptr;
    QScrollArea* m_scroll = nullptr;
    NewProjectGallery* m_print = nullptr;
    NewDigitalProjectGallery* m_digital = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_creatingHint = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_ai = nullptr;
    QPushButton* m_create = nullptr;
    QPointer<QWidget> m_zoom;
    QPointer<QWidget> m_zoomOpener;
    QPointer<QWidget> m_focusBefore;
    bool m_closing = false;
};

} // namespace vellumo
