/*
 * Builds the files panel and keeps it in step with the settings store: the projects folder with
 * open and change buttons, an autosave switch, an interval segment bar and a recent-projects
 * segment bar. The constructor reads the folder first and starts on the three settings only from
 * that read's continuation, revealing the content once all three have answered. Each user change
 * goes through ecrire, which writes, then reads the key back and shows what was stored, so the
 * display follows the database rather than the click. Changing the folder runs dialog, file count,
 * confirmation modal and write in that order, each step started from the previous one's answer.
 */
#include "application/settings/VoletFichiers.h"

#include "database/SettingKeys.h"
#include "database/Settings.h"
#include "kit/ConfirmModal.h"
#include "kit/I18n.h"
#include "kit/StyledLabel.h"
#include "application/settings/ReglagesControles.h"
#include "application/settings/ReglagesServices.h"
#include "core/Futures.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace vellumo {

namespace {

const QString TAG = QStringLiteral("[Vellumo:Reglages]");

// Used for synchronous failures caught as std::exception; the asynchronous ones go through
// errorText instead.
QString messageOf(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// The segment whose number the stored text holds; the fallback when it holds
// no number.
std::optional<QString> presse(const std::optional<QString>& stored, int fallback, std::initializer_list<int> choices)
{
    // Surrounding spaces are trimmed before parsing, so " 60 " reads as 60; a blank or unparsable
    // string keeps the fallback.
    double number = fallback;
    if (stored) {
        bool ok = false;
        const double read = stored->trimmed().toDouble(&ok);
        if (ok && !stored->trimmed().isEmpty())
            number = read;
    }
    // Exact comparison against the doubles: "900" presses 900 and "60.0" presses 60, while "abc"
    // falls back to 300 for the interval; "120" matches no choice and returns nullopt, so no
    // segment is pressed.
    for (const int choice : choices) {
        if (number == choice)
            return QString::number(choice);
    }
    return std::nullopt;
}

// Makes a panel button with the given object name and a translated label bound through I18n,
// parented to the content widget.
QPushButton* bouton(const char* name, Tr label, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("class", QStringLiteral("reglages-bouton"));
    button->setCursor(Qt::PointingHandCursor);
    I18n::bindText(button, std::move(label));
    return button;
}

} // namespace

// The comparison is exact and case-sensitive, so "True" or "1" shows the switch off, as does an
// absent value.
bool VoletFichiers::sauvegardeActive(const std::optional<QString>& stored)
{
    return stored == QLatin1String("true");
}

// The choices are in seconds, matching the segment keys construire builds from 1, 5 and 15
// minutes.
std::optional<QString> VoletFichiers::intervallePresse(const std::optional<QString>& stored)
{
    return presse(stored, 300, {60, 300, 900});
}

std::optional<QString> VoletFichiers::recentsPresse(const std::optional<QString>& stored)
{
    return presse(stored, 20, {10, 20, 50});
}

VoletFichiers::VoletFichiers(const ReglagesServices& services, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
{
    setObjectName(QStringLiteral("VoletFichiers"));
    construire();
    // Stays hidden until lireReglages has heard all three keys; when neither the folder nor the
    // settings service exists the whole chain runs synchronously, so charge is emitted before the
    // constructor returns.
    m_contenu->hide();
    // The settings are read only after the folder, from lireDossier's continuation.
    lireDossier([this] { lireReglages(); });
}

void VoletFichiers::construire()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_contenu = new QWidget(this);
    outer->addWidget(m_contenu);
    outer->addStretch(1);
    auto* column = new QVBoxLayout(m_contenu);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    column->addWidget(titreReglages(Tr("reglages.fichiers.dossierTitre"), m_contenu));
    m_chemin = new QLabel(m_contenu);
    m_chemin->setObjectName(QStringLiteral("reglages-dossier-chemin"));
    m_chemin->setTextFormat(Qt::PlainText);
    m_chemin->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_chemin->setWordWrap(true);
    m_ouvrir = bouton("reglages-dossier-ouvrir", Tr("reglages.fichiers.dossierOuvrir"), m_contenu);
    m_changer = bouton("reglages-dossier-changer", Tr("reglages.fichiers.dossierChanger"), m_contenu);
    connect(m_ouvrir, &QPushButton::clicked, this, &VoletFichiers::ouvrirDossier);
    connect(m_changer, &QPushButton::clicked, this, &VoletFichiers::changerDossier);
    auto* name = styledLabel("reglages-nom", Tr("reglages.fichiers.dossierNom"), m_contenu);
    column->addWidget(name);
    column->addWidget(m_chemin);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_ouvrir);
    buttons->addWidget(m_changer);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addWidget(aideReglage(Tr("reglages.fichiers.dossierAide"), m_contenu));

    column->addSpacing(8);
    column->addWidget(titreReglages(Tr("reglages.fichiers.sauvegardeTitre"), m_contenu));
    m_sauvegarde = new Interrupteur(m_contenu);
    m_sauvegarde->setObjectName(QStringLiteral("reglages-sauvegarde"));
    I18n::bindAccessibleName(m_sauvegarde, Tr("reglages.fichiers.sauvegardeNom"));
    // Writes the literal "true" or "false"; "true" is the only value sauvegardeActive shows as on.
    connect(m_sauvegarde, &QAbstractButton::clicked, this, [this](bool checked) {
        ecrire(QString::fromLatin1(SETTING_AUTO_SAVE), checked ? QStringLiteral("true") : QStringLiteral("false"));
    });
    column->addWidget(ligneReglage(
        Tr("reglages.fichiers.sauvegardeNom"), m_sauvegarde, Tr("reglages.fichiers.sauvegardeAide"), m_contenu));
    m_intervalle = new Segments(m_contenu);
    m_intervalle->setObjectName(QStringLiteral("reglages-intervalle"));
    // Segment keys are seconds (60, 300, 900) while the labels show minutes; the keys are what
    // ecrire stores.
    for (const int minutes : {1, 5, 15})
        m_intervalle->ajouter(QString::number(minutes * 60), Tr("reglages.fichiers.minutes", {{QStringLiteral("n"), minutes}}));
    connect(m_intervalle, &Segments::choisi, this,
        [this](const QString& seconds) { ecrire(QString::fromLatin1(SETTING_AUTO_SAVE_INTERVAL), seconds); });
    column->addWidget(ligneReglage(
        Tr("reglages.fichiers.intervalleNom"), m_intervalle, Tr("reglages.fichiers.intervalleAide"), m_contenu));

    column->addSpacing(8);
    column->addWidget(titreReglages(Tr("reglages.fichiers.recentsTitre"), m_contenu));
    m_recents = new Segments(m_contenu);
    m_recents->setObjectName(QStringLiteral("reglages-recents"));
    // These labels are plain numbers rather than translation keys.
    for (const int count : {10, 20, 50})
        m_recents->ajouter(QString::number(count), Tr::plain(QString::number(count)));
    connect(m_recents, &Segments::choisi, this,
        [this](const QString& count) { ecrire(QString::fromLatin1(SETTING_RECENT_FILES_MAX), count); });
    column->addWidget(ligneReglage(
        Tr("reglages.fichiers.recentsNom"), m_recents, Tr("reglages.fichiers.recentsAide"), m_contenu));
}

void VoletFichiers::lireDossier(std::function<void()> then)
{
    // Shared by every outcome: stores the folder, shows its path or an empty label, and hides the
    // open button when no folder is known.
    auto shown = [this](const std::optional<QString>& folder) {
        m_dossier = folder;
        m_chemin->setText(folder.value_or(QString()));
        m_ouvrir->setVisible(folder.has_value());
    };
    QFuture<QString> read;
    // A missing service and a throwing call both land in the catch, which shows no folder yet
    // still calls then, so the settings read is not blocked.
    try {
        if (!m_services.getProjectsDir)
            throw std::runtime_error("no project service");
        read = m_services.getProjectsDir();
    } catch (const std::exception& e) {
        qWarning().noquote() << TAG + QStringLiteral(" Dossier des projets illisible :") << messageOf(e);
        shown(std::nullopt);
        then();
        return;
    }
    // Success and failure each call then once, keeping the constructor's chain going whatever the
    // folder service answers.
    whenSettled(
        read, this, "dossier des projets",
        [shown, then](const QString& folder) {
            shown(folder);
            then();
        },
        [shown, then](const std::exception_ptr& error) {
            qWarning().noquote() << TAG + QStringLiteral(" Dossier des projets illisible :") << errorText(error);
            shown(std::nullopt);
            then();
        });
}

void VoletFichiers::lireReglages()
{
    const QStringList keys = {QString::fromLatin1(SETTING_AUTO_SAVE), QString::fromLatin1(SETTING_AUTO_SAVE_INTERVAL),
        QString::fromLatin1(SETTING_RECENT_FILES_MAX)};
    // Counts the keys still unanswered and is shared by every callback; with three keys, the third
    // call to done is the one that sets m_lu, shows the content and emits charge.
    auto waiting = std::make_shared<int>(int(keys.size()));
    auto done = [this, waiting] {
        if (--*waiting > 0)
            return;
        m_lu = true;
        m_contenu->show();
        emit charge();
    };
    for (const QString& key : keys) {
        // Without a settings service each key shows its default and counts as answered at once.
        if (!m_services.settings) {
            afficher(key, std::nullopt);
            done();
            continue;
        }
        whenSettled(
            m_services.settings->getSetting(key), this, "réglages des fichiers",
            [this, key, done](const std::optional<QString>& value) {
                afficher(key, value);
                done();
            },
            [this, key, done](const std::exception_ptr&) {
                afficher(key, std::nullopt);
                done();
            });
    }
}

void VoletFichiers::afficher(const QString& key, const std::optional<QString>& value)
{
    // Keys other than the three known ones change nothing.
    if (key == QLatin1String(SETTING_AUTO_SAVE))
        m_sauvegarde->setChecked(sauvegardeActive(value));
    else if (key == QLatin1String(SETTING_AUTO_SAVE_INTERVAL))
        m_intervalle->setValeur(intervallePresse(value));
    else if (key == QLatin1String(SETTING_RECENT_FILES_MAX))
        m_recents->setValeur(recentsPresse(value));
}

void VoletFichiers::ecrire(const QString& key, const QString& value)
{
    // Without a store the control falls back to its default and reglageRelu still fires, so
    // listeners see the same sequence as after a real write.
    if (!m_services.settings) {
        afficher(key, std::nullopt);
        emit reglageRelu(key);
        return;
    }
    Settings* settings = m_services.settings;
    // Reading back after the write makes the control show what the store actually holds, so a
    // dropped write shows the default again.
    auto readBack = [this, settings, key] {
        whenSettled(
            settings->getSetting(key), this, "réglage relu",
            [this, key](const std::optional<QString>& stored) {
                afficher(key, stored);
                emit reglageRelu(key);
            },
            [this, key](const std::exception_ptr&) {
                afficher(key, std::nullopt);
                emit reglageRelu(key);
            });
    };
    // The read-back runs on both outcomes of the write; a failed write only logs a warning first.
    whenSettled(settings->setSetting(key, value), this, "réglage enregistré", readBack,
        [readBack](const std::exception_ptr& error) {
            qWarning().noquote() << TAG + QStringLiteral(" Reglage non enregistre :") << errorText(error);
            readBack();
        });
}

void VoletFichiers::ouvrirDossier()
{
    // Nothing to open without a known folder, the same case in which the open button is hidden.
    if (!m_dossier)
        return;
    try {
        if (!m_services.executer)
            throw std::runtime_error("no shell service");
        // Launches explorer with the folder path as its only argument; a missing service or a
        // throw is only logged.
        m_services.executer(QStringLiteral("explorer"), {*m_dossier});
    } catch (const std::exception& e) {
        qWarning().noquote() << TAG + QStringLiteral(" Impossible d'ouvrir l'explorateur :") << messageOf(e);
    }
}

void VoletFichiers::changerDossier()
{
    auto failed = [](const std::exception& e) {
        qWarning().noquote() << TAG + QStringLiteral(" Choix du dossier impossible :") << messageOf(e);
    };
    auto failedAsync = [](const std::exception_ptr& error) {
        qWarning().noquote() << TAG + QStringLiteral(" Choix du dossier impossible :") << errorText(error);
    };
    OpenDialogOptions options;
    options.title = I18n::t(QStringLiteral("reglages.fichiers.dossierChangerTitre"));
    options.defaultPath = m_dossier.value_or(QString());
    options.directory = true;
    QFuture<QStringList> chosen;
    try {
        // Both services are checked before the dialog opens, so the file count after a choice
        // never lacks its service.
        if (!m_services.choisirDossier || !m_services.compterFichiersProjet)
            throw std::runtime_error("no folder dialog");
        chosen = m_services.choisirDossier(options);
    } catch (const std::exception& e) {
        return failed(e);
    }
    whenSettled(
        chosen, this, "choix du dossier",
        [this, failedAsync](const QStringList& folders) {
            // An empty list means the dialog was cancelled; only the first chosen folder is used.
            if (folders.isEmpty())
                return;
            const QString folder = folders.first();
            whenSettled(
                m_services.compterFichiersProjet(folder), this, "fichiers du dossier",
                [this, folder](int count) { confirmerDossier(folder, count); }, failedAsync);
        },
        failedAsync);
}

void VoletFichiers::confirmerDossier(const QString& folder, int count)
{
    ConfirmModalProps props;
    props.icon = QStringLiteral("📁");
    props.title = Tr("reglages.fichiers.dossierChangerTitre");
    props.message.push_back(Tr("reglages.fichiers.dossierChangerCible", {{QStringLiteral("dossier"), folder}}));
    // The adoption line appears only when the folder already holds project files, e.g. a count of
    // 3; at 0 the message keeps just the target and conservation lines.
    if (count > 0)
        props.message.push_back(Tr("reglages.fichiers.dossierChangerAdoption", {{QStringLiteral("count"), count}}));
    props.message.push_back(Tr("reglages.fichiers.dossierChangerConservation"));
    props.confirmLabel = Tr("reglages.fichiers.dossierChangerConfirmer");
    props.cancelLabel = Tr("reglages.fichiers.dossierChangerAnnuler");
    // The callbacks are built before the modal exists, so they share a slot filled once open
    // returns; the QPointer lets them skip dismiss when the modal is already gone.
    auto self = std::make_shared<QPointer<ConfirmModal>>();
    props.onConfirm = [this, self, folder] {
        if (*self)
            (*self)->dismiss();
        appliquerDossier(folder);
    };
    props.onCancel = [self] {
        if (*self)
            (*self)->dismiss();
    };
    *self = ConfirmModal::open(this, std::move(props));
    // Kept so confirmation() can return the modal while it is shown; the QPointer becomes null
    // once the modal is destroyed.
    m_confirmation = *self;
}

void VoletFichiers::appliquerDossier(const QString& folder)
{
    // Without a settings store the confirmed folder is not applied and nothing is reported.
    if (!m_services.settings)
        return;
    whenSettled(
        m_services.settings->setSetting(QString::fromLatin1(SETTING_PROJECTS_DIRECTORY), folder), this,
        "dossier des projets changé",
        [this] {
            // Rereads the folder from the service to show the path it now reports, with an empty
            // continuation, then tells the rest of the program the folder changed.
            lireDossier([] {});
            if (m_services.notifyProjectsDirChanged)
                m_services.notifyProjectsDirChanged();
        },
        [](const std::exception_ptr& error) {
            qWarning().noquote() << TAG + QStringLiteral(" Changement de dossier impossible :") << errorText(error);
        });
}

} // namespace vellumo

#include "moc_VoletFichiers.cpp"
