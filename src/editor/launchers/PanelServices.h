#pragma once

// What the editor's panels reach beyond the document and the selection,
// handed in by the page root: the image library dialog (mounted by a later
// screen through the launcher), the imported font families, the fonts
// dialog, the sample preview photos and the page's local storage. Each may
// be missing; the panels then disable or leave out what needs it.

#include "document/Enums.h"
#include "document/Patch.h"
#include "editor/state/NewElements.h"
#include "newproject/PreviewCatalog.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QStringList>

#include <array>

#include <functional>
#include <string>
#include <vector>

class QThreadPool;

namespace vellumo {

class DialogService;
class LocalStorage;
class PipetteModel;

// One opening of the image library dialog.
struct ImageLibraryRequest
{
    // true: opened by the canvas background's image choice.
    bool pickBackground = false;
    ContentType contentType = ContentType::Layout;
    double canvasWidth = 0;
    double canvasHeight = 0;
    std::function<void(const ImageOptions&)> onPlaceImage;
    std::function<void(const std::vector<ImageOptions>&)> onPlaceImages;
    std::function<void(const Patch&)> onApplyBackgroundFill;
    std::function<void()> onClose;
};

// Where the image library dialog registers; until it does, the entries that
// open it are disabled.
class ImageLibraryLauncher : public QObject
{
    Q_OBJECT
public:
    using Opener = std::function<void(ImageLibraryRequest)>;
    explicit ImageLibraryLauncher(QObject* parent = nullptr) : QObject(parent) {}

    void registerOpener(Opener opener)
    {
        m_opener = std::move(opener);
        emit availabilityChanged();
    }
    bool isAvailable() const { return bool(m_opener); }
    void open(ImageLibraryRequest request) const
    {
        if (m_opener)
            m_opener(std::move(request));
    }

signals:
    void availabilityChanged();

private:
    Opener m_opener;
};

// The imported font families in the library's order, kept up to date by
// the page root.
class ImportedFontFamilies : public QObject
{
    Q_OBJECT
public:
    explicit ImportedFontFamilies(QObject* parent = nullptr) : QObject(parent) {}
    const QStringList& families() const { return m_families; }
    void setFamilies(QStringList families)
    {
        if (families == m_families)
            return;
        m_families = std::move(families);
        emit familiesChanged();
    }

signals:
    void familiesChanged();

private:
    QStringList m_families;
};

// A sample photo offered for a photo zone's preview.
struct PreviewCandidate
{
    std::string id;
    QImage thumbnail;
};

// The sample photos. Without a source the candidate list stays empty.
struct PreviewPhotoSource
{
    std::function<QFuture<std::vector<PreviewCandidate>>(const std::string& theme, int people, double width, double height)>
        listPreviewPhotos;
    // The photo as a data URL.
    std::function<QFuture<std::string>(const std::string& id)> previewPhotoDataUrl;
    // Where a photo the user picks is read and encoded; inside the call
    // when null.
    QThreadPool* workers = nullptr;
};

struct PanelServices
{
    PipetteModel* pipette = nullptr;
    ImageLibraryLauncher* imageLibrary = nullptr;
    ImportedFontFamilies* importedFonts = nullptr;
    std::function<void()> openFontsDialog;
    PreviewPhotoSource previewPhotos;
    // The file choice of the preview upload; without it the upload is off.
    DialogService* dialogs = nullptr;
    // Where the canvas section's folded state is kept; without it the
    // section opens unfolded and forgets.
    LocalStorage* storage = nullptr;
};

} // namespace vellumo
