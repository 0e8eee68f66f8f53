/*
 * A modal that picks one folder for a project, either by clicking an existing folder or by typing
 * a name. target() is the single source of the answer, and a typed name wins over a clicked one.
 * After every click or keystroke, refresh() derives the checked choice and the confirm button's
 * state from target(). Confirming hands the target to onRanger, and cancelling calls onAnnuler.
 */
#include "home/RangerDossierPrompt.h"

#include "kit/I18n.h"
#include "projects/LibraryFolders.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vellumo {

RangerDossierPrompt::RangerDossierPrompt(Props props, QWidget* parent)
    : ModalFrame([] {
        auto o = Options::named(QStringLiteral("ranger-dossier"));
        // Enter confirms, which does nothing while there is no target.
        o.enterConfirms = true;
        return o;
    }(),
          parent)
    , m_props(std::move(props))
    , m_chosen(m_props.dossierActuel)
{
    setTitle(Tr(QStringLiteral("home.dossiers.rangerTitre")));
    const std::vector<DossierBibliotheque> dossiers = listerDossiers(m_props.projets);
    // The list of existing folders and its label appear only when the library has at least one
    // folder.
    if (!dossiers.empty()) {
        auto* existing = new QLabel(body());
        I18n::bindText(existing, Tr(QStringLiteral("home.dossiers.rangerExistants")));
        bodyLayout()->addWidget(existing);
        auto* scroll = new QScrollArea(body());
        scroll->setObjectName(QStringLiteral("ranger-dossier-choices"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setMaximumHeight(220);
        auto* list = new QWidget(scroll);
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        m_group = new QButtonGroup(this);
        // Not exclusive, so refresh() can leave every choice unchecked while the typed name
        // matches no folder.
        m_group->setExclusive(false);
        for (const DossierBibliotheque& d : dossiers) {
            auto* choice = new QRadioButton(list);
            choice->setObjectName(QStringLiteral("ranger-dossier-choice"));
            choice->setProperty("dossier", d.nom);
            choice->setText(I18n::buttonText(
                d.nom + QStringLiteral(" · ") + I18n::t(QStringLiteral("home.dossiers.compteCreations"), {{QStringLiteral("count"), d.nombre}})));
            // A click clears the typed name so that target() falls back to the clicked folder.
            connect(choice, &QRadioButton::clicked, this, [this, nom = d.nom] {
                m_chosen = nom;
                m_field->clear();
                refresh();
            });
            m_choices.append(choice);
            column->addWidget(choice);
        }
        column->addStretch();
        scroll->setWidget(list);
        bodyLayout()->addWidget(scroll);
    }
    auto* fresh = new QLabel(body());
    I18n::bindText(fresh, Tr(QStringLiteral("home.dossiers.rangerNouveau")));
    bodyLayout()->addWidget(fresh);
    m_field = new QLineEdit(body());
    m_field->setObjectName(QStringLiteral("ranger-dossier-field"));
    I18n::bindAccessibleName(m_field, Tr(QStringLiteral("home.dossiers.rangerLabel")));
    I18n::bindPlaceholder(m_field, Tr(QStringLiteral("home.dossiers.rangerLabel")));
    connect(m_field, &QLineEdit::textChanged, this, [this] { refresh(); });
    bodyLayout()->addWidget(m_field);
    setInitialFocus(m_field);

    addButton("ranger-dossier-cancel", Tr(QStringLiteral("duplicatePrompt.cancel")), ButtonVariant::Ghost,
        [this] { cancelRequested(); });
    m_confirm = addButton("ranger-dossier-confirm", Tr(QStringLiteral("home.dossiers.rangerConfirmer")),
        ButtonVariant::Accent, [this] { confirmRequested(); });
    refresh();
}

std::optional<QString> RangerDossierPrompt::target() const
{
    // A typed name is trimmed, then matched against the existing folders and resolved to the
    // existing folder's own name; with no match it names a new folder.
    const QString typed = m_field->text().trimmed();
    if (!typed.isEmpty())
        return trouverDossier(m_props.projets, typed).value_or(typed);
    // With the field empty, this is the last clicked folder, or the project's current folder
    // before any click; it is nullopt when there is neither.
    return m_chosen;
}

void RangerDossierPrompt::refresh()
{
    const std::optional<QString> t = target();
    for (QRadioButton* choice : m_choices)
        choice->setChecked(t && choice->property("dossier").toString() == *t);
    m_confirm->setEnabled(t.has_value());
}

void RangerDossierPrompt::cancelRequested()
{
    if (m_props.onAnnuler)
        m_props.onAnnuler();
}

void RangerDossierPrompt::confirmRequested()
{
    const std::optional<QString> t = target();
    // Nothing happens without a target or a callback.
    if (t && m_props.onRanger)
        m_props.onRanger(*t);
}

} // namespace vellumo

#include "moc_RangerDossierPrompt.cpp"
