// The image library dialog's management of the user's images: the tile
// menu, the rename, tags and delete prompts, and the selection.

#include "library/ui/ImageLibraryModal.h"

#include "core/Futures.h"
#include "kit/ClickOutside.h"
#include "kit/ConfirmModal.h"
#include "kit/Layers.h"
#include "kit/OverlayHost.h"
#include "kit/PromptModal.h"
#include "library/CatalogVocabulary.h"
#include "library/CatalogueContext.h"
#include "library/ui/CatalogueSync.h"
#include "library/ui/ImageLibraryParts.h"
#include "library/ui/TagsModal.h"
#include "library/ui/UserImageActions.h"

#include <QFrame>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vellumo {

// ---- managing the user's images ------------------------------------------

void ImageLibraryModal::closeMenu()
{
    // Hidden at once and deleted later, because this runs inside a menu button's own clicked
    // handler; clearing the guarded pointer makes a second call do nothing.
    if (m_menu) {
        m_menu->hide();
        m_menu->deleteLater();
        m_menu.clear();
    }
}

void ImageLibraryModal::openTileMenu(const LibraryElement& element, const QRect& anchorGlobal)
{
    // Any earlier menu is closed first, so at most one is open; for an element that is not the
    // user's the call ends with no menu.
    closeMenu();
    if (!element.isUser())
        return;
    auto* menu = new QFrame;
    menu->setObjectName(QStringLiteral("image-library-tile-menu"));
    menu->setAutoFillBackground(true);
    menu->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(menu);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(2);
    // Each callback holds self and tests it before use, since they may run after the dialog is
    // gone.
    ModalRef self(this);
    // Adds one flat button to the menu; its click closes the menu before running the action, so a
    // prompt it opens finds the menu already gone. The button is returned so callers can make it
    // checkable or mark it dangerous.
    auto item = [menu, layout, self](const char* name, Tr text, std::function<void()> action) {
        auto* b = flatButton(QLatin1String(name), std::move(text), menu);
        b->setFlat(true);
        QObject::connect(b, &QPushButton::clicked, menu, [self, action] {
            if (!self)
                return;
            self->closeMenu();
            action();
        });
        layout->addWidget(b);
        return b;
    };
    item("tile-menu-rename", Tr(QStringLiteral("imageLibrary.menuRename")), [self, element] { self->renameElement(element); });
    item("tile-menu-tags", Tr(QStringLiteral("imageLibrary.menuEditTags")), [self, element] { self->editTags(element); });
    layout->addWidget(boundLabel(QStringLiteral("tile-menu-heading"), Tr(QStringLiteral("imageLibrary.changeType")), menu));
    // One checkable entry per kind, with the element's current kind checked; any entry, the
    // checked one included, calls changeType.
    for (const auto& [kind, key] : {std::pair {ELEMENT_KIND_ORNAMENT, "imageLibrary.typeOrnament"},
             std::pair {ELEMENT_KIND_BACKGROUND, "imageLibrary.typeBackground"}, std::pair {ELEMENT_KIND_LOGO, "imageLibrary.typeLogo"}}) {
        const QString k = QLatin1String(kind);
        QPushButton* b = item((QByteArray("tile-menu-type-") + kind).constData(), Tr(QLatin1String(key)),
            [self, element, k] { self->changeType(element, k); });
        b->setCheckable(true);
        b->setChecked(element.kind == k);
    }
    QPushButton* del = item("tile-menu-delete", Tr(QStringLiteral("imageLibrary.menuDelete")), [self, element] { self->deleteElement(element); });
    del->setProperty("danger", true);
    // Opened one layer above the modal layer, so the menu draws over this dialog.
    OverlayHost* host = OverlayHost::of(this);
    host->open(menu, {layers::Z_MODAL + 1, false, false, this});
    // Sized before placing, as the position below uses the menu's width and height.
    menu->adjustSize();
    // The menu's right edge goes under the anchor's bottom-right corner, then is clamped 4 pixels
    // inside the host. E.g. host width 800, menu 200 and anchor right at 900 give x = 700, clamped
    // to 596; std::max keeps the upper bound at least 4, so a host narrower than the menu pins it
    // to the left.
    QPoint at = host->mapFromGlobal(anchorGlobal.bottomRight()) - QPoint(menu->width(), 0);
    at.setX(std::clamp(at.x(), 4, std::max(4, host->width() - menu->width() - 4)));
    at.setY(std::clamp(at.y(), 4, std::max(4, host->height() - menu->height() - 4)));
    menu->move(at);
    menu->raise();
    // A press anywhere else closes it, after the press did its own work.
    auto* outside = new ClickOutside(menu, [self] {
        if (self)
            QTimer::singleShot(0, self.data(), [self] {
                if (self)
                    self->closeMenu();
            });
    });
    outside->setActive(true);
    // Kept so closeMenu and cancelRequested know a menu is open.
    m_menu = menu;
}

void ImageLibraryModal::connectActions()
{
    // A single-image change reloads the catalogue data and the grids' current queries without
    // rebuilding the page.
    connect(m_actions, &UserImageActions::changed, this, [this] {
        m_sync->loadCatalogueData();
        reloadGrids();
    });
    // A full success leaves selection mode; with failures the selection becomes just the ids that
    // failed, so they can be retried. Either way the cover goes and the page is rebuilt.
    connect(m_actions, &UserImageActions::bulkDeleteFinished, this, [this](const QStringList& failed) {
        m_deletingCover->hide();
        m_pageArea->setEnabled(true);
        if (failed.isEmpty()) {
            m_selectionMode = false;
            m_selected.clear();
        } else {
            m_selected = QSet<QString>(failed.begin(), failed.end());
        }
        m_sync->loadCatalogueData();
        rebuildPage();
    });
}

void ImageLibraryModal::renameElement(const LibraryElement& element)
{
    ModalRef self(this);
    // Shared holder so the callbacks, made before open returns, can reach the prompt; the QPointer
    // goes null if the prompt is destroyed, and dismiss is then skipped.
    auto modal = std::make_shared<QPointer<PromptModal>>();
    *modal = PromptModal::open(this,
        {Tr(QStringLiteral("imageLibrary.renameTitle")), Tr(QStringLiteral("imageLibrary.renameLabel")), element.name,
            Tr(QStringLiteral("imageLibrary.renameConfirm")), Tr(QStringLiteral("imageLibrary.cancel")),
            [self, element, modal](const QString& name) {
                if (!self)
                    return;
                // The dialog stays until the new name is written.
                self->m_actions->rename(element, name, [modal] {
                    if (*modal)
                        (*modal)->dismiss();
                });
            },
            [modal] {
                if (*modal)
                    (*modal)->dismiss();
            }});
}

void ImageLibraryModal::editTags(const LibraryElement& element)
{
    ModalRef self(this);
    auto modal = std::make_shared<QPointer<TagsModal>>();
    *modal = TagsModal::open(this,
        {element.tags, element.free_tags,
            [self, element, modal](const QStringList& tags, const QStringList& freeTags) {
                if (!self)
                    return;
                self->m_actions->retag(element, tags, freeTags, [modal] {
                    if (*modal)
                        (*modal)->dismiss();
                });
            },
            [modal] {
                if (*modal)
                    (*modal)->dismiss();
            }});
    // Without a catalogue the tags prompt works with no vocabulary; a failed vocabulary load is
    // ignored.
    if (m_services.catalogue)
        whenSettled(m_services.catalogue->loadVocabulary(), this,
            [modal](std::shared_ptr<const Vocabulary> vocabulary) {
                if (*modal)
                    (*modal)->setVocabulary(std::move(vocabulary));
            },
            [](std::exception_ptr) {});
}

void ImageLibraryModal::changeType(const LibraryElement& element, const QString& kind)
{
    m_actions->changeType(element, kind);
}

void ImageLibraryModal::deleteElement(const LibraryElement& element)
{
    ModalRef self(this);
    auto modal = std::make_shared<QPointer<ConfirmModal>>();
    ConfirmModalProps props;
    props.title = Tr(QStringLiteral("imageLibrary.deleteTitle"));
    props.message = {Tr(QStringLiteral("imageLibrary.deleteMessage"))};
    props.confirmLabel = Tr(QStringLiteral("imageLibrary.deleteConfirm"));
    props.cancelLabel = Tr(QStringLiteral("imageLibrary.cancel"));
    // Captures only the id; the prompt is dismissed first, and the removal runs only if the dialog
    // still exists.
    props.onConfirm = [self, modal, id = element.id] {
        if (*modal)
            (*modal)->dismiss();
        if (self)
            self->m_actions->remove(id);
    };
    props.onCancel = [modal] {
        if (*modal)
            (*modal)->dismiss();
    };
    *modal = ConfirmModal::open(this, std::move(props));
}

void ImageLibraryModal::enterSelectionMode()
{
    // Entering always starts with an empty selection; the rebuild shows the tiles in their
    // selection state.
    m_selectionMode = true;
    m_selected.clear();
    rebuildPage();
}

void ImageLibraryModal::toggleSelected(const LibraryElement& element)
{
    if (m_selected.contains(element.id))
        m_selected.remove(element.id);
    else
        m_selected.insert(element.id);
    // Only the selection marks are refreshed; the page is not rebuilt.
    refreshSelection();
}

void ImageLibraryModal::deleteSelected()
{
    // Nothing happens with an empty selection or while a bulk delete is running.
    if (m_selected.isEmpty() || m_actions->isDeleting())
        return;
    ModalRef self(this);
    auto modal = std::make_shared<QPointer<ConfirmModal>>();
    ConfirmModalProps props;
    // The count is the selection size when the prompt opens; confirmBulkDelete reads the selection
    // again on confirmation.
    props.title = Tr(QStringLiteral("imageLibrary.bulkDeleteTitle"), {{QStringLiteral("count"), int(m_selected.size())}});
    props.message = {Tr(QStringLiteral("imageLibrary.bulkDeleteMessage"))};
    props.confirmLabel = Tr(QStringLiteral("imageLibrary.deleteConfirm"));
    props.cancelLabel = Tr(QStringLiteral("imageLibrary.cancel"));
    props.onConfirm = [self, modal] {
        if (*modal)
            (*modal)->dismiss();
        if (self)
            self->confirmBulkDelete();
    };
    props.onCancel = [modal] {
        if (*modal)
            (*modal)->dismiss();
    };
    *modal = ConfirmModal::open(this, std::move(props));
}

void ImageLibraryModal::confirmBulkDelete()
{
    // Checked again, as the prompt may be confirmed after another delete has started.
    if (m_actions->isDeleting())
        return;
    QStringList ids(m_selected.begin(), m_selected.end());
    // Sorted so the ids are passed in a fixed order rather than in the set's hash order.
    ids.sort();
    // The cover stays and the page stays disabled until bulkDeleteFinished, handled in
    // connectActions.
    m_deletingCover->show();
    m_pageArea->setEnabled(false);
    m_actions->removeAll(ids);
    refreshSelection();
}

} // namespace vellumo
