/*
 * Shows a banner that invites the user to generate an AI background, and keeps its line and its
 * visibility in step with the document model. The constructor lays out an icon, a stretching label
 * and two buttons. It then ties refresh() to template changes and to language changes. refresh()
 * resets the line, emits textChanged only when the line differs, and emits wantedChanged only when
 * wanted() flips. Dismissing stores the model's current document number, so wanted() stays false
 * until the model reports another number. sizeFor() lets the host choose a single line or a
 * wrapped one for the width it offers.
 */
#include "editor/canvas/FondIAInvitation.h"

#include "editor/state/TemplateModel.h"
#include "kit/I18n.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace vellumo {

FondIAInvitation::FondIAInvitation(TemplateModel& document, std::function<void()> openDialog, bool available,
    QWidget* parent)
    : QFrame(parent)
    , m_document(document)
    , m_openDialog(std::move(openDialog))
    , m_available(available && m_openDialog)
{
    // The header declares m_openDialog before m_available, so m_available was tested against the
    // function already moved in; an empty function leaves the invitation unavailable.
    setObjectName(QStringLiteral("FondIAInvitation"));
    // Lets a style sheet rule on the object name paint this frame's background.
    setAttribute(Qt::WA_StyledBackground);

    auto* icon = new QLabel(QStringLiteral("\u2728"), this);
    icon->setObjectName(QStringLiteral("fondIAInvitationIcon"));
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("fondIAInvitationText"));
    m_generate = new QPushButton(this);
    m_generate->setObjectName(QStringLiteral("fondIAInvitationButton"));
    m_generate->setProperty("variant", QStringLiteral("accent"));
    m_generate->setCursor(Qt::PointingHandCursor);
    I18n::bindText(m_generate, Tr(QStringLiteral("fondIA.invitation.bouton")));
    m_dismiss = new QToolButton(this);
    m_dismiss->setObjectName(QStringLiteral("fondIAInvitationClose"));
    m_dismiss->setText(QStringLiteral("\u00d7"));
    m_dismiss->setCursor(Qt::PointingHandCursor);
    I18n::bindToolTip(m_dismiss, Tr(QStringLiteral("fondIA.invitation.fermer")));
    I18n::bindAccessibleName(m_dismiss, Tr(QStringLiteral("fondIA.invitation.fermer")));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 8, 8);
    row->setSpacing(10);
    row->addWidget(icon);
    // A wrapped line takes what room there is beside the icon and buttons.
    row->addWidget(m_text, 1);
    row->addWidget(m_generate);
    row->addWidget(m_dismiss);

    connect(m_generate, &QPushButton::clicked, this, [this] {
        if (m_openDialog)
            m_openDialog();
    });
    connect(m_dismiss, &QToolButton::clicked, this, [this] {
        // The dismissal is tied to the document number, not to a plain flag. Once the model
        // reports another number, the comparison in wanted() fails and the invitation may show
        // again. refresh() emits wantedChanged(false) right away so the host hides it.
        m_dismissedFor = m_document.lireNumeroDocument();
        refresh();
    });
    connect(&document, &TemplateModel::templateChanged, this, &FondIAInvitation::refresh);
    // A language change re-runs refresh() as well, which re-reads the translated line and may emit
    // textChanged.
    I18n::bind(this, [this] { refresh(); });
}

bool FondIAInvitation::wanted() const
{
    // An unset m_dismissedFor never equals a number, so before any dismissal only availability
    // counts here.
    if (!m_available || m_dismissedFor == m_document.lireNumeroDocument())
        return false;
    const Template& doc = m_document.currentTemplate();
    if (doc.contentType == ContentType::Video)
        return false;
    // Any one image element flagged genereParIA hides it; an empty element list passes none_of, so
    // it stays wanted.
    return std::none_of(doc.elements.begin(), doc.elements.end(),
        [](const Element& e) { return e.is(ElementType::Image) && e.isTrue("genereParIA"); });
}

QSize FondIAInvitation::sizeFor(int room)
{
    // Changed only when it must: each change asks for a new layout.
    const auto wrap = [this](bool on) {
        if (m_text->wordWrap() != on)
            m_text->setWordWrap(on);
    };
    wrap(false);
    const QSize line = sizeHint();
    if (line.width() <= room)
        return line;
    // Too narrow, so the line wraps. The width is the room but never below the minimum hint, and
    // heightForWidth counts the rows. Example: room 300 with a minimum of 320 gives width 320,
    // wider than the room.
    wrap(true);
    const int width = std::max(room, minimumSizeHint().width());
    return {width, heightForWidth(width)};
}

void FondIAInvitation::refresh()
{
    const bool screen = m_document.currentTemplate().contentType == ContentType::Screen;
    const QString text = I18n::t(screen ? QStringLiteral("fondIA.invitation.ecran") : QStringLiteral("fondIA.invitation.masque"));
    // Compared before setText so textChanged fires only on a real change and the host does not lay
    // out again for nothing.
    const bool textChanges = text != m_text->text();
    m_text->setText(text);
    if (textChanges)
        emit textChanged();
    // m_wanted starts false, so the first refresh that finds a reason to show emits
    // wantedChanged(true).
    const bool now = wanted();
    if (now != m_wanted) {
        m_wanted = now;
        emit wantedChanged(now);
    }
}

void FondIAInvitation::mousePressEvent(QMouseEvent* event)
{
    // Accepting presses, releases and double clicks stops them from propagating to the parent
    // widget beneath the frame.
    event->accept();
}

void FondIAInvitation::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void FondIAInvitation::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

} // namespace vellumo

#include "moc_FondIAInvitation.cpp"
