#pragma once

// The image library: the user's favourites, the online catalogue (by
// collection, backgrounds, ornaments) and the user's own images, with a
// search and filters, an import of image files, and the management of the
// user's images. Picking an image prepares it and hands it to the editor;
// picking a generated background hands its fill. The dialog stays open after
// a placement.
//
// What must survive closing (view, tab, filters, the catalogue synchronised
// once, the tags reconciled once) lives in an ImageLibraryState the opener
// keeps; the dialog itself is made at each opening.
//
//   ImageLibraryModal::open(panel, services, props, state);

#include "editor/state/NewElements.h"
#include "kit/ModalFrame.h"
#include "library/LibraryElement.h"
#include "library/ui/ElementGrid.h"
#include "library/ui/ImageLibraryTypes.h"
#include "library/UsedPieces.h"

#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vellumo {

class CatalogueSync;
class ImportFlow;
class PlacementFlow;
class SelectionBar;
class UserImageActions;

class ImageLibraryModal : public ModalFrame
{
    Q_OBJECT
public:
    ImageLibraryModal(ImageLibraryServices services, ImageLibraryProps props,
        std::shared_ptr<ImageLibraryState> state, QWidget* parent = nullptr);
    ~ImageLibraryModal() override;

    static ImageLibraryModal* open(QWidget* owner, ImageLibraryServices services, ImageLibraryProps props,
        std::shared_ptr<ImageLibraryState> state);

    // Closes the dialog (Escape, the backdrop, the close button, "Fermer").
    void close();

    void setView(const QString& view);
    void setCatalogTab(const QString& tab);
    void setFondsSubTab(const QString& subTab);
    void chooseCollection(const QString& slug);
    void setFilters(const LibraryFilterState& filters);
    const LibraryFilterState& filters() const { return m_state->filters; }
    const ImageLibraryState& state() const { return *m_state; }

    // What a pick does (the tiles call it).
    void pick(const LibraryElement& element);
    void toggleFavorite(const LibraryElement& element);
    // Imports these files as the file chooser would give them.
    void importFiles(const QStringList& paths);
    void enterSelectionMode();
    void toggleSelected(const LibraryElement& element);
    void deleteSelected();
    void confirmBulkDelete();
    void openTileMenu(const LibraryElement& element, const QRect& anchorGlobal);
    void renameElement(const LibraryElement& element);
    void editTags(const LibraryElement& element);
    void changeType(const LibraryElement& element, const QString& kind);
    void deleteElement(const LibraryElement& element);

    // For checks.
    QList<ElementGrid*> grids() const;
    ElementGrid* gridByKey(const QString& key) const;
    QString statusText() const;
    QString importText() const;
    bool isOffline() const { return m_state->offline; }
    bool usedPiecesKnown() const { return m_used.has_value(); }
    const QSet<QString>& selectedIds() const { return m_selected; }
    bool selectionMode() const { return m_selectionMode; }
    int placementCounter() const;
    QLineEdit* searchField() const { return m_search; }
    QWidget* filterBlock() const { return m_filterBlock; }
    QLabel* offlineBanner() const { return m_offlineBanner; }
    QWidget* tileMenu() const { return m_menu; }
    QString adaptableText() const;
    bool isClosing() const { return m_closing; }

signals:
    void catalogueReady();
    void busyChanged();

protected:
    void cancelRequested() override;

private:
    struct GridSlot
    {
        QString key;
        QPointer<ElementGrid> grid;
        std::function<ElementGridQuery()> query;
    };

    void build();
    void onOpened();
    void connectCatalogue();
    void rebuildPage();
    void rebuildFilterBlock();
    void refreshStatus();
    void refreshSyncStatus();
    void reloadGrids();
    void applyFilters();
    void refreshThumbnails();
    void rememberChoices();
    void restoreViewBeforeManaging();
    void computeAdaptable();
    void refreshSelection();

    ElementGrid* addGrid(QVBoxLayout* into, const QString& key, const ElementGridOptions& options,
        std::function<ElementGridQuery()> query, const QString& emptyKey);
    QWidget* buildCollectionsPage();
    QWidget* buildCollectionPage(const QString& slug);
    QWidget* buildFondsPage();
    QWidget* buildOrnementsPage();
    QWidget* buildUserPage();
    QWidget* buildFavoritesPage();

    ElementFilters storeFilters() const;
    std::function<bool(const LibraryElement&)> postFilter() const;
    QString composedName(const LibraryElement& e) const;
    // The language the search reads tag labels in.
    QString searchLanguage() const;
    QString preferredOrientation() const;
    bool isUserView() const { return m_state->view == QLatin1String("user"); }

    void connectPlacement();
    void afterPick(const LibraryElement& element, const QString& name);
    void showOffline();
    void showPlaced(const QString& name);

    void connectImport();
    void connectActions();
    void closeMenu();

    ImageLibraryServices m_services;
    ImageLibraryProps m_props;
    std::shared_ptr<ImageLibraryState> m_state;
    std::optional<ImageLibraryState> m_savedForBackground;
    // The shared view a manage-only opening set aside, given back when it ends.
    std::optional<QString> m_viewBeforeManaging;

    // The flows, children of the dialog.
    CatalogueSync* m_sync = nullptr;
    PlacementFlow* m_placement = nullptr;
    ImportFlow* m_importFlow = nullptr;
    UserImageActions* m_actions = nullptr;
    std::optional<UsedPieces> m_used;

    QString m_fondsSubTab = QStringLiteral("generiques");
    QString m_chosenCollection;
    QString m_flashId;
    QString m_error;
    QString m_placedName;
    bool m_selectionMode = false;
    QSet<QString> m_selected;
    bool m_adaptableOpen = false;
    int m_adaptableCount = 0;
    quint64 m_adaptableGeneration = 0;

    std::vector<GridSlot> m_grids;
    QHash<QString, LibraryElements> m_visible;

    QWidget* m_rail = nullptr;
    QList<QPushButton*> m_railButtons;
    QWidget* m_catalogBar = nullptr;
    QList<QPushButton*> m_tabButtons;
    QLabel* m_syncStatus = nullptr;
    QPushButton* m_refresh = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_import = nullptr;
    QCheckBox* m_addToLibrary = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_statusClose = nullptr;
    QLabel* m_importLine = nullptr;
    QPushButton* m_importClose = nullptr;
    QLabel* m_offlineBanner = nullptr;
    QWidget* m_filterBlock = nullptr;
    QVBoxLayout* m_filterHolder = nullptr;
    QScrollArea* m_pageArea = nullptr;
    QWidget* m_page = nullptr;
    QVBoxLayout* m_pageHolder = nullptr;
    QLabel* m_deletingCover = nullptr;
    QPointer<QWidget> m_menu;
    QPushButton* m_adaptableToggle = nullptr;
    QPointer<SelectionBar> m_selectionBar;
    bool m_closing = false;
    QTimer m_placedTimer;
    QTimer m_importTimer;
    QTimer m_downloadedDebounce;
};

// The editor's form of a placement (for the editor's addImage / addImages).
ImageOptions toImageOptions(const PlaceImageRequest& request);

// Opens the library for managing the user's images only (the home page's
// library button): nothing is placed.
ImageLibraryModal* openImageLibraryManager(QWidget* owner, ImageLibraryServices services,
    std::shared_ptr<ImageLibraryState> state);

} // namespace vellumo
