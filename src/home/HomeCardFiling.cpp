/*
 * Runs the two ways of filing a card over the page. The folder question tells the folders model
 * that a filing began, then shows one prompt at a time; either answer dismisses it before the
 * model is told. A drag tells the model it started and shows a name label in the page's overlay.
 * Each move aims the model at the tile under the cursor. The drop files the card on a tile or ends
 * the drag.
 */
#include "home/HomeCardFiling.h"

#include "kit/OverlayHost.h"
#include "home/HomeDropdown.h"
#include "home/HomeLibraryModel.h"
#include "home/LibraryFoldersPanel.h"
#include "home/RangerDossierPrompt.h"
#include "projects/DossiersBibliotheque.h"
#include "projects/ProjectTags.h"

#include <QLabel>

namespace vellumo {

HomeCardFiling::HomeCardFiling(QWidget& page, DossiersBibliotheque& folders, HomeLibraryModel& library,
    LibraryFoldersPanel& panel)
    : m_page(page)
    , m_folders(folders)
    , m_library(library)
    , m_panel(panel)
{
}

void HomeCardFiling::ask(const ProjectEntry& project)
{
    m_folders.demanderRangement(project);
    RangerDossierPrompt::Props props;
    props.projets = m_library.entries();
    props.dossierActuel = lireTagDossier(project.tags);
    props.onRanger = [this](const QString& dossier) {
        if (m_prompt)
            m_prompt->dismiss();
        m_folders.confirmerRangement(dossier);
    };
    props.onAnnuler = [this] {
        if (m_prompt)
            m_prompt->dismiss();
        m_folders.annulerRangement();
    };
    // A prompt that is still open is dismissed before the new one replaces it.
    if (m_prompt)
        m_prompt->dismiss();
    m_prompt = new RangerDossierPrompt(std::move(props));
    m_prompt->openOver(&m_page);
}

// Tiles are hit-tested only while the folders panel is visible; otherwise there is no target.
std::optional<QString> HomeCardFiling::tileAt(QPoint global) const
{
    return m_panel.isVisible() ? m_panel.tileAt(global) : std::nullopt;
}

void HomeCardFiling::dragStarted(const HomeRow& card)
{
    m_folders.demarrerGlisser(card.entry.id);
    auto* ghost = new QLabel;
    ghost->setObjectName(QStringLiteral("home-drag-ghost"));
    ghost->setTextFormat(Qt::PlainText);
    ghost->setText(QStringLiteral("📄 ") + card.entry.name);
    ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    openHomeDropdown(&m_page, ghost, &m_page);
    ghost->adjustSize();
    m_ghost = ghost;
}

void HomeCardFiling::dragMoved(QPoint global)
{
    if (m_ghost) {
        OverlayHost* host = OverlayHost::of(&m_page);
        // The label sits 12 px right of and below the cursor, in overlay coordinates, and is
        // raised above other overlays.
        m_ghost->move(host->mapFromGlobal(global) + QPoint(12, 12));
        m_ghost->raise();
    }
    if (m_folders.creationGlissee())
        m_folders.viser(tileAt(global));
}

void HomeCardFiling::dragEnded(QPoint global)
{
    if (m_ghost)
        m_ghost->deleteLater();
    m_ghost = nullptr;
    const std::optional<QString> target = tileAt(global);
    // The card is filed only when there is a tile under the drop and the model still reports a
    // dragged creation.
    if (target && m_folders.creationGlissee())
        m_folders.deposerSurDossier(*target);
    else
        m_folders.terminerGlisser();
}

} // namespace vellumo
