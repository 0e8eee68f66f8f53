/*
 * Builds the consent dialog and stores its answer. mount reads the stored setting asynchronously
 * and opens a new dialog only when no value is stored and the owner still exists. The constructor
 * lays out an intro, a bulleted list of what is collected, a paragraph with a bold label, two
 * buttons and a footer hint, with every text bound to a translation key. answer marks the dialog
 * busy and stores "true" or "false". On success or failure alike it then enables telemetry if
 * accepted, emits answered and dismisses.
 */
#include "telemetry/TelemetryConsent.h"

#include "core/Timeouts.h"
#include "database/SettingKeys.h"
#include "database/Settings.h"
#include "kit/I18n.h"
#include "telemetry/TelemetryModule.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellumo {

namespace {

ModalFrame::Options frameOptions()
{
    auto o = ModalFrame::Options::named(QStringLiteral("telemetry-consent"), layers::Z_MODAL, 560);
    o.maxHeightRatio = 0.88;
    // With Escape and backdrop cancelling both off, only the two buttons close the dialog.
    o.escapeCancels = false;
    o.backdropCancels = false;
    return o;
}

QLabel* paragraph(QWidget* parent, const char* objectName, Tr text)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    label->setWordWrap(true);
    I18n::bindText(label, std::move(text));
    return label;
}

} // namespace

TelemetryConsent::TelemetryConsent(Settings& settings, QWidget* parent)
    : ModalFrame(frameOptions(), parent)
    , m_settings(settings)
{
    setTitle(Tr("privacy.consentTitle"));

    QVBoxLayout* body = bodyLayout();
    body->setSpacing(10);
    body->addWidget(paragraph(this->body(), "telemetry-consent-intro", Tr("privacy.consentIntro")));
    body->addWidget(paragraph(this->body(), "telemetry-consent-collected", Tr("privacy.consentCollectedLabel")));
    for (Tr item : {Tr("privacy.layer1"), Tr("privacy.layer2"), Tr("privacy.layer3")}) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(8, 0, 0, 0);
        row->setSpacing(8);
        auto* bullet = new QLabel(QStringLiteral("•"), this->body());
        bullet->setObjectName(QStringLiteral("telemetry-consent-bullet"));
        // An empty accessible name keeps the bullet glyph from being read aloud before each item.
        bullet->setAccessibleName(QString());
        row->addWidget(bullet, 0, Qt::AlignTop);
        row->addWidget(paragraph(this->body(), "telemetry-consent-item", std::move(item)), 1);
        body->addLayout(row);
    }
    // The label in bold, then the text, as one paragraph.
    auto* never = new QLabel(this->body());
    never->setObjectName(QStringLiteral("telemetry-consent-never"));
    never->setWordWrap(true);
    never->setTextFormat(Qt::RichText);
    // Both parts are HTML-escaped because the label renders rich text; a translation containing <
    // or & would otherwise be read as markup.
    I18n::bind(never, [never] {
        never->setText(QStringLiteral("<b>%1</b> %2").arg(I18n::t("privacy.consentNeverLabel").toHtmlEscaped(),
            I18n::t("privacy.consentNever").toHtmlEscaped()));
    });
    body->addWidget(never);

    m_decline = addButton("telemetry-consent-decline", Tr("privacy.consentDecline"), ButtonVariant::Ghost,
        [this] { answer(false); });
    m_accept = addButton("telemetry-consent-accept", Tr("privacy.consentAccept"), ButtonVariant::Accent,
        [this] { answer(true); });

    auto* hint = paragraph(box(), "telemetry-consent-hint", Tr("privacy.consentSettingsHint"));
    hint->setAlignment(Qt::AlignRight);
    footerLayout()->addWidget(hint);
}

void TelemetryConsent::mount(QWidget* owner, Settings& settings)
{
    // The read finishes later, so the guard notices an owner destroyed meanwhile and opens
    // nothing.
    QPointer<QWidget> guard(owner);
    whenSettled(settings.getSetting(QString::fromLatin1(SETTING_TELEMETRY_ENABLED)), owner,
        [guard, &settings](const std::optional<QString>& value) {
            // Any stored value, "false" included, means the question was already answered.
            if (value || !guard)
                return;
            (new TelemetryConsent(settings))->openOver(guard);
        },
        [](std::exception_ptr) {});
}

void TelemetryConsent::answer(bool accepted)
{
    // Repeated clicks while the answer is being stored are ignored.
    if (isBusy())
        return;
    setBusy(true);
    // The dialog may be destroyed before the write settles; self turns close into a no-op then.
    QPointer<TelemetryConsent> self(this);
    auto close = [self, accepted] {
        if (!self)
            return;
        if (accepted)
            setTelemetryEnabled(true);
        emit self->answered(accepted);
        self->dismiss();
    };
    // The failure path runs the same close, so a failed write still closes the dialog and, when
    // accepted, still switches telemetry on for this run.
    whenSettled(m_settings.setSetting(QString::fromLatin1(SETTING_TELEMETRY_ENABLED),
                    accepted ? QStringLiteral("true") : QStringLiteral("false")),
        this, close, [close](std::exception_ptr) { close(); });
}

} // namespace vellumo

#include "moc_TelemetryConsent.cpp"
