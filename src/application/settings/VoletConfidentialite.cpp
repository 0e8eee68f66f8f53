/*
 * Builds the privacy panel: the usage-statistics checkbox with its hint, and a link that opens the
 * info dialog. relire sets the checkbox from the stored setting at construction and again after
 * each write, whether the write succeeded or failed.
 */
#include "application/settings/VoletConfidentialite.h"

#include "database/SettingKeys.h"
#include "database/Settings.h"
#include "kit/I18n.h"
#include "application/settings/FenetreInfoTelemetrie.h"
#include "application/settings/ReglagesControles.h"
#include "application/settings/ReglagesServices.h"
#include "telemetry/TelemetryModule.h"
#include "core/Futures.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellumo {

VoletConfidentialite::VoletConfidentialite(const ReglagesServices& services, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
{
    setObjectName(QStringLiteral("VoletConfidentialite"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);

    m_statistiques = new QCheckBox(this);
    m_statistiques->setObjectName(QStringLiteral("reglages-statistiques"));
    m_statistiques->setCursor(Qt::PointingHandCursor);
    I18n::bindText(m_statistiques, Tr("privacy.toggleLabel"));
    column->addWidget(m_statistiques);
    column->addWidget(aideReglage(Tr("privacy.toggleHint"), this));
    // Qt has already toggled the box when clicked fires, so `enabled` is the newly requested
    // state.
    connect(m_statistiques, &QCheckBox::clicked, this, [this](bool enabled) {
        // Shown at once; the stored value is read back once it is written.
        whenSettled(
            setTelemetryEnabled(enabled), this, "statistiques d'usage", [this] { relire(); },
            [this](const std::exception_ptr&) { relire(); });
    });

    m_plus = new QPushButton(this);
    m_plus->setObjectName(QStringLiteral("reglages-statistiques-plus"));
    m_plus->setProperty("class", QStringLiteral("reglages-lien"));
    m_plus->setCursor(Qt::PointingHandCursor);
    I18n::bindText(m_plus, Tr("privacy.learnMore"));
    // Each click opens a new info dialog over this panel.
    connect(m_plus, &QPushButton::clicked, this, [this] { (new FenetreInfoTelemetrie)->openOver(this); });
    column->addWidget(m_plus, 0, Qt::AlignLeft);
    column->addStretch(1);

    // Until this read settles, the box stays at its default unchecked state.
    relire();
}

void VoletConfidentialite::relire()
{
    if (!m_services.settings) {
        // With no settings object the statistics show as off, and no read is attempted.
        m_statistiques->setChecked(false);
        return;
    }
    // Only the exact string true checks the box. A missing value, any other text or a failed read
    // leaves it unchecked.
    whenSettled(
        m_services.settings->getSetting(QString::fromLatin1(SETTING_TELEMETRY_ENABLED)), this, "statistiques d'usage",
        [this](const std::optional<QString>& value) { m_statistiques->setChecked(value == QLatin1String("true")); },
        [this](const std::exception_ptr&) { m_statistiques->setChecked(false); });
}

} // namespace vellumo

#include "moc_VoletConfidentialite.cpp"
