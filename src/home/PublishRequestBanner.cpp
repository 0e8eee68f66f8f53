/*
 * Two notices driven by PublishRequestFlow: the banner shows while a publish request is pending
 * and is titled with its event, and the alert shows while an open link's project is not found.
 * Neither keeps any state of its own. Each reads the flow, sends its close click back to the flow,
 * and starts hidden until the flow signals a change.
 */
#include "home/PublishRequestBanner.h"

#include "kit/I18n.h"
#include "home/PublishRequestFlow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellumo {

PublishRequestBanner::PublishRequestBanner(PublishRequestFlow& flow, QWidget* parent)
    : QFrame(parent)
    , m_flow(flow)
{
    setObjectName(QStringLiteral("home-publish-banner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 10, 10);
    auto* icon = new QLabel(QStringLiteral("📤"), this);
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("home-publish-banner-title"));
    // The title carries the event name that came with the link, so it is never read as rich text.
    m_title->setTextFormat(Qt::PlainText);
    auto* hint = new QLabel(this);
    hint->setObjectName(QStringLiteral("home-publish-banner-hint"));
    I18n::bindText(hint, Tr(QStringLiteral("deepLink.bannerHint")));
    texts->addWidget(m_title);
    texts->addWidget(hint);
    row->addLayout(texts, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("home-publish-banner-close"));
    close->setText(QStringLiteral("✕"));
    I18n::bindAccessibleName(close, Tr(QStringLiteral("publish.close")));
    connect(close, &QToolButton::clicked, this, [this] { m_flow.closeRequest(); });
    row->addWidget(close, 0, Qt::AlignTop);
    // Stays hidden until refresh() runs, either on the next requestChanged or through a direct
    // call.
    hide();
    connect(&m_flow, &PublishRequestFlow::requestChanged, this, [this] { refresh(); });
    // The title composes the event's name into a text of the language.
    I18n::bind(this, [this] { refreshTitle(); });
}

void PublishRequestBanner::refresh()
{
    // Visibility follows requestShown() on every change, so clearing the request hides the banner.
    setVisible(m_flow.requestShown());
    refreshTitle();
}

void PublishRequestBanner::refreshTitle()
{
    // Without a request the old title stays; the banner is hidden then, and bannerTitle() would be
    // empty.
    if (m_flow.requestShown())
        m_title->setText(m_flow.bannerTitle());
}

ProjectNotFoundAlert::ProjectNotFoundAlert(PublishRequestFlow& flow, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("home-not-found"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 10, 8);
    auto* text = new QLabel(this);
    I18n::bindText(text, Tr(QStringLiteral("deepLink.projectNotFound")));
    row->addWidget(text, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("home-not-found-close"));
    close->setText(QStringLiteral("✕"));
    connect(close, &QToolButton::clicked, this, [&flow] { flow.dismissNotFound(); });
    row->addWidget(close);
    hide();
    connect(&flow, &PublishRequestFlow::notFoundChanged, this, &QWidget::setVisible);
}

} // namespace vellumo

#include "moc_PublishRequestBanner.cpp"
