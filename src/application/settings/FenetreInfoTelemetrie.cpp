/*
 * Builds the usage-statistics info dialog: a named frame stacked at the confirm-dialog layer, with
 * a title and one word-wrapped paragraph for each text key.
 */
#include "application/settings/FenetreInfoTelemetrie.h"

#include "kit/I18n.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vellumo {

namespace {

ModalFrame::Options fenetreInfoTelemetrieOptions()
{
    // The frame gets its name and its layer here, and the close button carries the privacy close
    // label as its text.
    ModalFrame::Options o = ModalFrame::Options::named(QStringLiteral("telemetry-info-modal"), layers::Z_CONFIRM_DIALOG, 520);
    o.closeButton = Tr("privacy.closeAriaLabel");
    return o;
}

} // namespace

FenetreInfoTelemetrie::FenetreInfoTelemetrie(QWidget* parent)
    : ModalFrame(fenetreInfoTelemetrieOptions(), parent)
{
    setTitle(Tr("privacy.modalTitle"));
    // The paragraphs appear in the order of these three keys, each as its own label styled by the
    // telemetry-info-item class.
    for (const char* key : {"privacy.layer1", "privacy.layer2", "privacy.layer3"}) {
        auto* line = new QLabel(body());
        line->setProperty("class", QStringLiteral("telemetry-info-item"));
        line->setWordWrap(true);
        I18n::bindText(line, Tr(QString::fromLatin1(key)));
        bodyLayout()->addWidget(line);
    }
}

} // namespace vellumo

#include "moc_FenetreInfoTelemetrie.cpp"
