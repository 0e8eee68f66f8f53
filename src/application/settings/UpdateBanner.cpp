/*
 * Builds the optional-update banner: a text column, the update button and a dismiss button. Their
 * clicks go straight to the model's startUpdate and dismissBanner. Each model change, and the
 * I18n::bind hook, reruns refresh, which derives visibility and every text from the model's state.
 */
#include "application/settings/UpdateBanner.h"

#include "kit/I18n.h"
#include "application/settings/UpdateViewTexts.h"
#include "application/update/UpdateModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace vellumo {

UpdateBanner::UpdateBanner(UpdateModel& model, QWidget* parent)
    : QFrame(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("update-banner"));
    setProperty("class", QStringLiteral("update-banner"));
    setAccessibleDescription(QStringLiteral("status"));

    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("update-banner-text"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_byHand = new QLabel(this);
    m_byHand->setObjectName(QStringLiteral("update-banner-by-hand"));
    m_byHand->setTextFormat(Qt::PlainText);
    m_byHand->setWordWrap(true);
    // The by-hand text does not depend on the model, so it is bound once here.
    I18n::bindText(m_byHand, updateByHandText());

    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("update-banner-button"));
    m_button->setCursor(Qt::PointingHandCursor);
    // No local state changes on click; the model's changed signal brings the new texts through
    // refresh.
    connect(m_button, &QPushButton::clicked, &m_model, &UpdateModel::startUpdate);

    m_dismiss = new QPushButton(QStringLiteral("✕"), this);
    m_dismiss->setObjectName(QStringLiteral("update-banner-dismiss"));
    m_dismiss->setCursor(Qt::PointingHandCursor);
    I18n::bindAccessibleName(m_dismiss, Tr("update.dismiss"));
    I18n::bindToolTip(m_dismiss, Tr("update.dismiss"));
    connect(m_dismiss, &QPushButton::clicked, &m_model, &UpdateModel::dismissBanner);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_text);
    texts->addWidget(m_byHand);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(12);
    row->addLayout(texts, 1);
    row->addWidget(m_button);
    row->addWidget(m_dismiss);

    connect(&m_model, &UpdateModel::changed, this, &UpdateBanner::refresh);
    I18n::bind(this, [this] { refresh(); });
}

void UpdateBanner::refresh()
{
    // The banner hides itself for any status other than optional, the required status included.
    setVisible(m_model.status() == StatutMaj::Optional);
    const Tr failure = updateFailureText(m_model);
    // A failure message replaces the available-version text, so in the failed phase the line shows
    // the failure rather than the version.
    m_text->setText((failure.isNull() ? updateAvailableText(m_model) : failure).text());
    m_byHand->setVisible(!m_model.installable());
    m_button->setVisible(m_model.installable());
    m_button->setText(I18n::buttonText(updateButtonText(m_model).text()));
    // While the model is busy both buttons are disabled, so neither a second start nor a dismissal
    // can happen mid-update.
    m_button->setEnabled(!m_model.busy());
    m_dismiss->setEnabled(!m_model.busy());
}

} // namespace vellumo

#include "moc_UpdateBanner.cpp"
