/*
 * Builds the appearance panel from three controls: theme segments, language segments in rows of
 * three, and the live-publishing switch. Each theme or language choice is applied, shown from what
 * is read back afterwards, and written to settings when a settings object exists. The switch
 * instead mirrors LiveEngineSetting: it follows that object's change signal and returns to the
 * stored state on click or on failure. A missing service skips or disables the matching step.
 */
#include "application/settings/VoletApparence.h"

#include "database/SettingKeys.h"
#include "database/Settings.h"
#include "kit/I18n.h"
#include "kit/Theme.h"
#include "application/settings/ReglagesControles.h"
#include "application/settings/ReglagesServices.h"
#include "live/LiveEngineSetting.h"
#include "core/Futures.h"

#include <QDebug>
#include <QVBoxLayout>

namespace vellumo {

namespace {

// The language the program's translations keep (they write it when it
// changes), so the row shows what the next start will use.
std::optional<QString> storedLanguage()
{
    // Returns nullopt when no I18n is installed or when it has no stored language.
    const I18n* i18n = I18n::installed();
    return i18n ? i18n->storedLanguage() : std::nullopt;
}

} // namespace

const QList<QPair<QString, QString>>& VoletApparence::langues()
{
    // Built once on first call. Each name is written in its own language and is shown untranslated
    // through Tr::plain.
    static const QList<QPair<QString, QString>> list = {
        {QStringLiteral("fr"), QStringLiteral("Français")},
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("es"), QStringLiteral("Español")},
        {QStringLiteral("de"), QStringLiteral("Deutsch")},
        {QStringLiteral("it"), QStringLiteral("Italiano")},
        {QStringLiteral("pt"), QStringLiteral("Português")},
    };
    return list;
}

VoletApparence::VoletApparence(const ReglagesServices& services, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
{
    setObjectName(QStringLiteral("VoletApparence"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    m_themes = new Segments(this);
    m_themes->setObjectName(QStringLiteral("reglages-theme"));
    m_themes->ajouter(QString::fromLatin1(Theme::DARK),
        Tr::computed([] { return QStringLiteral("🌙 ") + I18n::t(QStringLiteral("settings.dark")); }));
    m_themes->ajouter(QString::fromLatin1(Theme::LIGHT),
        Tr::computed([] { return QStringLiteral("☀️ ") + I18n::t(QStringLiteral("settings.light")); }));
    // Pressed from the theme currently applied, not from settings.
    m_themes->setValeur(Theme::getTheme());
    connect(m_themes, &Segments::choisi, this, &VoletApparence::choisirTheme);
    column->addWidget(ligneReglage(Tr("settings.theme"), m_themes, Tr("reglages.apparence.themeAide"), this));

    // Three columns put the six languages on two rows.
    m_langues = new Segments(this, 3);
    m_langues->setObjectName(QStringLiteral("reglages-langue"));
    I18n::bindAccessibleName(m_langues, Tr("settings.languageSelectAriaLabel"));
    for (const auto& [code, name] : langues())
        m_langues->ajouter(code, Tr::plain(name));
    // French is pressed when no language is stored.
    m_langues->setValeur(storedLanguage().value_or(QStringLiteral("fr")));
    connect(m_langues, &Segments::choisi, this, &VoletApparence::choisirLangue);
    column->addWidget(ligneReglage(Tr("settings.language"), m_langues, Tr("reglages.apparence.langueAide"), this));

    m_live = new Interrupteur(this);
    m_live->setObjectName(QStringLiteral("reglages-moteur-live"));
    I18n::bindAccessibleName(m_live, Tr("reglages.apparence.borneNom"));
    if (m_services.moteurLive) {
        LiveEngineSetting* live = m_services.moteurLive;
        // The switch starts from the stored state, and the change signal then keeps it in step.
        m_live->setChecked(live->moteurLiveActif());
        connect(live, &LiveEngineSetting::moteurLiveActifChanged, m_live, &QAbstractButton::setChecked);
        connect(m_live, &QAbstractButton::clicked, this, [this, live] {
            // The switch shows the stored state, which the answer brings.
            m_live->setChecked(live->moteurLiveActif());
            // The request flips the stored value. Success needs no handler because
            // moteurLiveActifChanged updates the switch; a failure is logged and puts the switch
            // back to the state still stored.
            whenSettled(
                live->definirMoteurLiveActif(!live->moteurLiveActif()), this, "réglage Orlane", [] {},
                [this, live](const std::exception_ptr& error) {
                    qWarning().noquote() << "[Vellumo:Reglages] Reglage Orlane non enregistre :" << errorText(error);
                    m_live->setChecked(live->moteurLiveActif());
                });
        });
    } else {
        // Without the live setting the switch stays unchecked and cannot be clicked.
        m_live->setEnabled(false);
    }
    column->addWidget(
        ligneReglage(Tr("reglages.apparence.borneNom"), m_live, Tr("reglages.apparence.borneAide"), this));
    // The stretch keeps the rows at the top when the panel is taller than its content.
    column->addStretch(1);
}

void VoletApparence::choisirTheme(const QString& theme)
{
    Theme::setTheme(theme);
    // Reads back the applied theme, so the pressed segment is whatever Theme reports after the
    // request.
    m_themes->setValeur(Theme::getTheme());
    // The chosen id is stored only when a settings object was handed down.
    if (m_services.settings)
        m_services.settings->setSetting(QString::fromLatin1(SETTING_THEME), theme);
}

void VoletApparence::choisirLangue(const QString& code)
{
    if (I18n* i18n = I18n::installed())
        i18n->changeLanguage(code);
    // Shows the stored language when there is one, otherwise the requested code. For example, with
    // no I18n installed the clicked code is pressed anyway.
    m_langues->setValeur(storedLanguage().value_or(code));
    if (m_services.settings)
        m_services.settings->setSetting(QString::fromLatin1(SETTING_LANGUAGE), code);
}

} // namespace vellumo

#include "moc_VoletApparence.cpp"
