#pragma once

// The filing of a card into a folder of the library, by its menu (the
// folder question) or by dragging it onto a folder tile: the drag shows the
// card's name under the cursor, aims at the tile under it and files the card
// where it is dropped. The folders model does the filing; this runs the
// gesture over the page. Not a widget.

#include <QPoint>
#include <QPointer>
#include <QString>

#include <optional>

class QWidget;

namespace vellumo {

class DossiersBibliotheque;
class HomeLibraryModel;
class LibraryFoldersPanel;
class RangerDossierPrompt;
struct HomeRow;
struct ProjectEntry;

class HomeCardFiling
{
public:
    HomeCardFiling(QWidget& page, DossiersBibliotheque& folders, HomeLibraryModel& library,
        LibraryFoldersPanel& panel);

    // The folder question for `project`, over the page.
    void ask(const ProjectEntry& project);
    RangerDossierPrompt* prompt() const { return m_prompt; }

    void dragStarted(const HomeRow& card);
    void dragMoved(QPoint global);
    void dragEnded(QPoint global);
    // The picture that follows the cursor while a card is dragged.
    QWidget* ghost() const { return m_ghost; }

private:
    // The folder tile under `global`, when the folders show.
    std::optional<QString> tileAt(QPoint global) const;

    QWidget& m_page;
    DossiersBibliotheque& m_folders;
    HomeLibraryModel& m_library;
    LibraryFoldersPanel& m_panel;
    QPointer<QWidget> m_ghost;
    QPointer<RangerDossierPrompt> m_prompt;
};

} // namespace vellumo
