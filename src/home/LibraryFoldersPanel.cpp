/*
 * Builds and updates the folder panel above the project grid. The panel has a search field, a back
 * button to a set-aside folder, a trail for the folder in effect, a grid of clickable tiles and a
 * cap row for the tiles held back. Each user action goes to the DossiersBibliotheque model
 * (changerRequete, ouvrir, fermer, revenir, and the rename and delete requests). The model's
 * changed signal, an I18n rebinding or a change in column count runs refresh(), which reads the
 * model back into the widgets. refresh() remembers the names, counts and column count it last laid
 * out, so an unchanged list only restyles the tiles it already has instead of rebuilding them.
 * Rename and delete first tell the model which folder is meant, then open a modal whose buttons
 * dismiss it and finish the request on the model.
 */
#include "home/LibraryFoldersPanel.h"

#include "kit/ConfirmModal.h"
#include "kit/I18n.h"
#include "kit/PromptModal.h"
#include "projects/DossiersBibliotheque.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellumo {

namespace {

// The tiles and the trail both use this, so a folder's project count reads the same in both
// places; the number is passed as the translation's count parameter.
QString countText(int count)
{
    return I18n::t(QStringLiteral("home.dossiers.compteCreations"), {{QStringLiteral("count"), count}});
}

// A folder's tile: a click anywhere on it opens the folder, but on its
// rename and delete buttons, which take their own clicks.
class FolderTile : public QFrame
{
public:
    // m_open runs only on a completed left click; the pointing-hand cursor marks the whole frame,
    // not just its buttons, as clickable.
    FolderTile(std::function<void()> open, QWidget* parent)
        : QFrame(parent)
        , m_open(std::move(open))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Only a left press is taken and remembered; other buttons go to QFrame as on any frame. The
    // child buttons take their own presses, so a click on rename or delete never sets m_pressed
    // here.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) {
            QFrame::mousePressEvent(event);
            return;
        }
        m_pressed = true;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) {
            QFrame::mouseReleaseEvent(event);
            return;
        }
        // A press and a release on the tile; the folder opening remakes the
        // tiles, this one goes later.
        const bool click = m_pressed && rect().contains(event->position().toPoint());
        // The flag is cleared before m_open runs, because opening can rebuild the panel and
        // schedule this tile for deletion; the tile is not touched after the call.
        m_pressed = false;
        event->accept();
        // A press that was dragged off the tile before release opens nothing.
        if (click)
            m_open();
    }

private:
    std::function<void()> m_open;
    bool m_pressed = false;
};

} // namespace

// Builds the widgets once, from top to bottom: header (title, search, back), trail, grid, cap row.
// What they show is filled in by refresh().
LibraryFoldersPanel::LibraryFoldersPanel(DossiersBibliotheque& dossiers, QWidget* parent)
    : QWidget(parent)
    , m_dossiers(dossiers)
{
    setObjectName(QStringLiteral("home-folders"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* head = new QHBoxLayout;
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("home-folders-title"));
    I18n::bindText(title, Tr(QStringLiteral("home.dossiers.titre")));
    head->addWidget(title);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("home-folders-search"));
    m_search->setClearButtonEnabled(true);
    m_search->setMaximumWidth(280);
    I18n::bindPlaceholder(m_search, Tr(QStringLiteral("home.dossiers.rechercher")));
    I18n::bindAccessibleName(m_search, Tr(QStringLiteral("home.dossiers.rechercher")));
    // Each keystroke goes straight to the model. refresh() writes the model's query back only
    // under a signal blocker, so the two never feed each other.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_dossiers.changerRequete(text); });
    head->addWidget(m_search);
    head->addStretch();
    m_back = new QPushButton(this);
    m_back->setObjectName(QStringLiteral("home-folders-back"));
    m_back->setProperty("variant", QStringLiteral("ghost"));
    connect(m_back, &QPushButton::clicked, this, [this] { m_dossiers.revenir(); });
    head->addWidget(m_back);
    column->addLayout(head);

    m_trail = new QWidget(this);
    m_trail->setObjectName(QStringLiteral("home-folders-trail"));
    {
        auto* row = new QHBoxLayout(m_trail);
        row->setContentsMargins(0, 0, 0, 0);
        auto* all = new QPushButton(m_trail);
        all->setObjectName(QStringLiteral("home-folders-all"));
        all->setProperty("variant", QStringLiteral("ghost"));
        // The label joins the arrow to the translation inside the binding, so both are composed
        // again whenever the binding runs.
        I18n::bind(all, [all] { all->setText(I18n::buttonText(QStringLiteral("← ") + I18n::t(QStringLiteral("home.dossiers.tous")))); });
        // Leaves the open folder for the list of all folders via fermer().
        connect(all, &QPushButton::clicked, this, [this] { m_dossiers.fermer(); });
        row->addWidget(all);
        row->addWidget(new QLabel(QStringLiteral("›"), m_trail));
        m_trailName = new QLabel(m_trail);
        m_trailName->setObjectName(QStringLiteral("home-folders-trail-name"));
        // Folder names are user text; plain text keeps a name that contains markup characters from
        // being rendered as rich text.
        m_trailName->setTextFormat(Qt::PlainText);
        row->addWidget(m_trailName);
        m_trailCount = new QLabel(m_trail);
        m_trailCount->setObjectName(QStringLiteral("home-folders-trail-count"));
        row->addWidget(m_trailCount);
        row->addStretch();
    }
    column->addWidget(m_trail);

    m_grid = new QWidget(this);
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setSpacing(10);
    column->addWidget(m_grid);

    m_cap = new QWidget(this);
    {
        auto* row = new QHBoxLayout(m_cap);
        row->setContentsMargins(0, 0, 0, 0);
        m_capLabel = new QLabel(m_cap);
        m_capLabel->setObjectName(QStringLiteral("home-folders-hidden"));
        row->addWidget(m_capLabel);
        m_capButton = new QPushButton(m_cap);
        m_capButton->setObjectName(QStringLiteral("home-folders-show-all"));
        m_capButton->setProperty("variant", QStringLiteral("ghost"));
        // Switches between the capped list (dossiersPlafonnes) and the full filtered list
        // (dossiersFiltres). The flag lives only in this panel, so the model does not know it.
        connect(m_capButton, &QPushButton::clicked, this, [this] {
            m_showAll = !m_showAll;
            refresh();
        });
        row->addWidget(m_capButton);
        m_capHelp = new QLabel(m_cap);
        m_capHelp->setObjectName(QStringLiteral("home-folders-help"));
        I18n::bindText(m_capHelp, Tr(QStringLiteral("home.dossiers.plafondAide")));
        row->addWidget(m_capHelp);
        row->addStretch();
    }
    column->addWidget(m_cap);

    // Each model change, including each step of a drag over the tiles, runs refresh().
    connect(&m_dossiers, &DossiersBibliotheque::changed, this, &LibraryFoldersPanel::refresh);
    I18n::bind(this, [this] {
        // Clearing m_shownNames forces the next refresh() to rebuild every tile. The accessible
        // names, tooltips and counts written into tiles at creation are then made again with the
        // current translations.
        m_shownNames.clear();
        refresh();
    });
}

int LibraryFoldersPanel::columns() const
{
    // The number of TILE_MIN_WIDTH columns that fit across, at least one; before the panel has a
    // width it counts one. For example, 700 px gives 700 / 230 = 3 columns and 200 px gives max(1,
    // 0) = 1.
    return std::max(1, (width() > 0 ? width() : TILE_MIN_WIDTH) / TILE_MIN_WIDTH);
}

void LibraryFoldersPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The tiles are rebuilt only when the column count changes; a resize within the same count
    // leaves the column stretch to widen the existing tiles.
    if (columns() != m_laidColumns)
        refresh();
}

QWidget* LibraryFoldersPanel::makeTile(const QString& nom, int nombre)
{
    // The whole frame and the open button (at 320) both lead to ouvrir(nom), so a click anywhere
    // but on rename or delete opens the folder.
    auto* tile = new FolderTile([this, nom] { m_dossiers.ouvrir(nom); }, m_grid);
    tile->setObjectName(QStringLiteral("home-folder-tile"));
    // The name and count are kept as dynamic properties; updateTile() and tileAt() read them back
    // later instead of keeping a separate map.
    tile->setProperty("dossier", nom);
    tile->setProperty("count", nombre);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(10, 8, 8, 8);
    auto* open = new QToolButton(tile);
    open->setObjectName(QStringLiteral("home-folder-open"));
    open->setAccessibleName(I18n::t(QStringLiteral("home.dossiers.ouvrirAria"), {{QStringLiteral("nom"), nom}}));
    connect(open, &QToolButton::clicked, this, [this, nom] { m_dossiers.ouvrir(nom); });
    row->addWidget(open);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* name = new QLabel(tile);
    name->setObjectName(QStringLiteral("home-folder-name"));
    name->setTextFormat(Qt::PlainText);
    name->setToolTip(nom);
    // The name is elided to TILE_MIN_WIDTH − 120 = 110 px, so a long name never widens the tile;
    // the full name stays in the tooltip.
    name->setText(name->fontMetrics().elidedText(nom, Qt::ElideRight, TILE_MIN_WIDTH - 120));
    auto* count = new QLabel(tile);
    count->setObjectName(QStringLiteral("home-folder-count"));
    texts->addWidget(name);
    texts->addWidget(count);
    row->addLayout(texts, 1);
    // Rename and delete share this builder. The folder name goes into the translated accessible
    // name, which also serves as the tooltip.
    const auto small = [&](const char* objectName, const QString& icon, const char* label, std::function<void()> run) {
        auto* b = new QToolButton(tile);
        b->setObjectName(QString::fromLatin1(objectName));
        b->setText(icon);
        b->setAccessibleName(I18n::t(QString::fromLatin1(label), {{QStringLiteral("nom"), nom}}));
        b->setToolTip(b->accessibleName());
        connect(b, &QToolButton::clicked, this, std::move(run));
        row->addWidget(b);
    };
    small("home-folder-rename", QStringLiteral("✏️"), "home.dossiers.renommerAria", [this, nom] { askRename(nom); });
    small("home-folder-delete", QStringLiteral("🗑️"), "home.dossiers.supprimerAria", [this, nom] { askDelete(nom); });
    // A new tile starts in the current targeted state, because the icon and the count text are
    // written only by updateTile().
    updateTile(tile);
    return tile;
}

// Shows whether the model targets this folder (dossierVise). The "targeted" property drives the
// style sheet, the icon becomes 📂 only while a creation is dragged, and the count text gives way
// to the drop hint.
void LibraryFoldersPanel::updateTile(QWidget* tile)
{
    const QString nom = tile->property("dossier").toString();
    const bool targeted = m_dossiers.dossierVise() == nom;
    if (tile->property("targeted").toBool() != targeted) {
        tile->setProperty("targeted", targeted);
        // Style sheets do not re-evaluate property selectors by themselves; unpolish and polish
        // reapply them. This happens only when the value flips, not on every drag move.
        tile->style()->unpolish(tile);
        tile->style()->polish(tile);
    }
    if (auto* open = tile->findChild<QToolButton*>(QStringLiteral("home-folder-open")))
        open->setText(targeted && m_dossiers.creationGlissee() ? QStringLiteral("📂") : QStringLiteral("📁"));
    if (auto* count = tile->findChild<QLabel*>(QStringLiteral("home-folder-count")))
        count->setText(targeted ? I18n::t(QStringLiteral("home.dossiers.deposerIci"))
                                : countText(tile->property("count").toInt()));
}

// Can run at any model change. The tiles are rebuilt only when the shown names, the counts or the
// column count differ from the last layout.
void LibraryFoldersPanel::refresh()
{
    const std::optional<QString> effectif = m_dossiers.dossierEffectif();
    const std::optional<QString> suspendu = m_dossiers.dossierSuspendu();
    // The panel hides only when there are no folders, no folder in effect and none set aside.
    setVisible(!m_dossiers.dossiers().empty() || effectif || suspendu);
    // The field is written only when it differs, so typing does not reset the cursor. The signal
    // blocker keeps setText from sending the query back through textChanged.
    if (m_search->text() != m_dossiers.requete()) {
        QSignalBlocker block(m_search);
        m_search->setText(m_dossiers.requete());
    }
    m_back->setVisible(suspendu.has_value());
    if (suspendu)
        m_back->setText(I18n::buttonText(
            QStringLiteral("← ") + I18n::t(QStringLiteral("home.dossiers.retour"), {{QStringLiteral("nom"), *suspendu}})));

    m_trail->setVisible(effectif.has_value());
    // With a folder in effect the trail replaces the grid, and the names stay empty, so no tiles
    // are laid out.
    m_grid->setVisible(!effectif);
    if (effectif) {
        m_trailName->setText(QStringLiteral("📂 ") + *effectif);
        m_trailCount->setText(countText(m_dossiers.nombreDuDossierEffectif()));
    }

    const auto& shown = m_showAll ? m_dossiers.dossiersFiltres() : m_dossiers.dossiersPlafonnes();
    QStringList names;
    QList<int> counts;
    if (!effectif)
        for (const DossierBibliotheque& d : shown) {
            names.append(d.nom);
            counts.append(d.nombre);
        }
    if (names == m_shownNames && counts == m_shownCounts && columns() == m_laidColumns) {
        // Same tiles (a drag moving over them): only their state changes, so
        // the tile under the cursor stays where it is.
        for (QWidget* tile : m_tiles)
            updateTile(tile);
    } else {
        // A tile may be the sender of what is being refreshed: it goes later.
        for (QWidget* tile : m_tiles) {
            // Hidden and taken out of the layout now, so the tile neither shows nor takes space
            // while its deletion waits.
            tile->hide();
            m_gridLayout->removeWidget(tile);
            tile->deleteLater();
        }
        m_tiles.clear();
        m_laidColumns = columns();
        // Every column shares the row, filled or not: a lone tile keeps the
        // width it has beside others.
        for (int c = 0; c < std::max(m_gridLayout->columnCount(), m_laidColumns); ++c)
            m_gridLayout->setColumnStretch(c, c < m_laidColumns ? 1 : 0);
        // Tiles fill the grid row by row; with 3 columns, tile i = 4 goes to row 4 / 3 = 1, column
        // 4 % 3 = 1.
        for (int i = 0; i < names.size(); ++i) {
            QWidget* tile = makeTile(names[i], counts[i]);
            m_gridLayout->addWidget(tile, i / m_laidColumns, i % m_laidColumns);
            m_tiles.append(tile);
        }
        // Kept for the next refresh's comparison, which decides between restyling and rebuilding.
        m_shownNames = names;
        m_shownCounts = counts;
    }
    // The folders held back by the cap; for example, 14 filtered and 8 capped gives 6.
    const int hidden = int(m_dossiers.dossiersFiltres().size()) - int(m_dossiers.dossiersPlafonnes().size());
    // The cap row shows only with no folder in effect, only when the filtered list exceeds
    // PLAFOND, and only when something is hidden or everything is shown, so the user can reduce
    // the list again.
    m_cap->setVisible(!effectif && (m_showAll || hidden > 0) && int(m_dossiers.dossiersFiltres().size()) > DossiersBibliotheque::PLAFOND);
    // While everything is shown, only the reduce button stays in the row.
    m_capLabel->setVisible(!m_showAll);
    m_capHelp->setVisible(!m_showAll);
    m_capLabel->setText(I18n::t(QStringLiteral("home.dossiers.plafondMasques"), {{QStringLiteral("count"), hidden}}));
    m_capButton->setText(I18n::buttonText(
        I18n::t(m_showAll ? QStringLiteral("home.dossiers.plafondReduire") : QStringLiteral("home.dossiers.plafondToutAfficher"))));
}

// Maps a screen point into each visible tile's own coordinates, and the first tile that contains
// it gives the name. A point between tiles, or over a hidden panel, gives nullopt.
std::optional<QString> LibraryFoldersPanel::tileAt(QPoint global) const
{
    for (QWidget* tile : m_tiles)
        if (tile->isVisible() && tile->rect().contains(tile->mapFromGlobal(global)))
            return tile->property("dossier").toString();
    return std::nullopt;
}

void LibraryFoldersPanel::askRename(const QString& nom)
{
    // The model learns the folder before the prompt opens, so confirmerRenommage needs only the
    // new text and annulerRenommage needs nothing.
    m_dossiers.demanderRenommage(nom);
    PromptModalProps props;
    props.title = Tr(QStringLiteral("home.dossiers.renommerTitre"));
    props.label = Tr(QStringLiteral("home.dossiers.renommerLabel"));
    props.defaultValue = nom;
    props.confirmLabel = Tr(QStringLiteral("home.dossiers.renommerConfirmer"));
    props.cancelLabel = Tr(QStringLiteral("duplicatePrompt.cancel"));
    props.onConfirm = [this](const QString& text) {
        // m_dialog is a QPointer: a dialog that is already gone gives null and is skipped. The
        // model is told only after the dialog is dismissed.
        if (auto* d = qobject_cast<PromptModal*>(m_dialog.data()))
            d->dismiss();
        m_dossiers.confirmerRenommage(text);
    };
    props.onCancel = [this] {
        if (auto* d = qobject_cast<PromptModal*>(m_dialog.data()))
            d->dismiss();
        m_dossiers.annulerRenommage();
    };
    m_dialog = PromptModal::open(this, std::move(props));
}

void LibraryFoldersPanel::askDelete(const QString& nom)
{
    // Same flow as the rename: demanderSuppression marks the folder first, then the modal's
    // buttons dismiss it and confirm or cancel on the model.
    m_dossiers.demanderSuppression(nom);
    ConfirmModalProps props;
    props.icon = QStringLiteral("🗑️");
    props.title = Tr(QStringLiteral("home.dossiers.supprimerTitre"));
    props.message = {Tr(QStringLiteral("home.dossiers.supprimerMessage"), {{QStringLiteral("nom"), nom}})};
    props.confirmLabel = Tr(QStringLiteral("layers.deleteTitle"));
    props.cancelLabel = Tr(QStringLiteral("dialogs.cancelDiscard"));
    props.onConfirm = [this] {
        if (auto* d = qobject_cast<ConfirmModal*>(m_dialog.data()))
            d->dismiss();
        m_dossiers.confirmerSuppression();
    };
    props.onCancel = [this] {
        if (auto* d = qobject_cast<ConfirmModal*>(m_dialog.data()))
            d->dismiss();
        m_dossiers.annulerSuppression();
    };
    m_dialog = ConfirmModal::open(this, std::move(props));
}

} // namespace vellumo

#include "moc_LibraryFoldersPanel.cpp"
