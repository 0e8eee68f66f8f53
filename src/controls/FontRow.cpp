/*
 * Draws one imported family's row in the fonts dialog. FontSample paints a single line of text in
 * the family's face, and its height comes from the pixel size alone. FontRow lays out a checkbox,
 * the family name and the sample, with a delete button at the end. setSelectionMode shows either
 * the checkbox or the delete button, never both. Clicks are passed on as the toggled and
 * deleteRequested signals, which carry no family, so a listener must already know which row it is
 * connected to.
 */
#include "controls/FontRow.h"

#include "kit/I18n.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellumo {

FontSample::FontSample(const QFont& face, QWidget* parent)
    : QWidget(parent)
{
    setFont(face);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FontSample::setText(const QString& text)
{
    m_text = text;
    // The text is painted, not held by a child label, so the accessible name is what exposes it.
    setAccessibleName(text);
    // The size hint does not depend on the text, so a repaint is enough and no new layout is
    // needed.
    update();
}

void FontSample::setFace(const QFont& face)
{
    setFont(face);
    update();
}

QSize FontSample::sizeHint() const
{
    // From the pixel size alone: asking the face's metrics would open it.
    const int pixels = font().pixelSize() > 0 ? font().pixelSize() : 16;
    // With a pixel size of 20 the hint is 160×30; a face set in points has no pixel size and falls
    // back to 16, giving 128×24.
    return {pixels * 8, pixels * 3 / 2};
}

QSize FontSample::minimumSizeHint() const
{
    // A zero minimum width lets the row shrink below the sample's width; paintEvent then elides
    // the text instead of clipping it.
    return {0, sizeHint().height()};
}

void FontSample::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    // The text is cut to the widget's width with an ellipsis at the end, so a long sample never
    // spills past the row.
    const QString shown = painter.fontMetrics().elidedText(m_text, Qt::ElideRight, width());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

FontRow::FontRow(const QString& family, const QFont& sampleFont, QWidget* parent)
    : QWidget(parent)
    , m_family(family)
{
    setObjectName(QStringLiteral("fonts-modal-row"));
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 8, 8);
    row->setSpacing(10);

    m_check = new QCheckBox(this);
    m_check->setObjectName(QStringLiteral("fonts-modal-row-check"));
    m_check->setAccessibleName(family);
    // The checkbox stays hidden until setSelectionMode(true).
    m_check->hide();
    row->addWidget(m_check);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(family, this);
    name->setObjectName(QStringLiteral("fonts-modal-row-name"));
    // Plain text, so a family name that looks like markup is shown as written.
    name->setTextFormat(Qt::PlainText);
    texts->addWidget(name);
    m_sample = new FontSample(sampleFont, this);
    m_sample->setObjectName(QStringLiteral("fonts-modal-row-sample"));
    I18n::bind(m_sample, [sample = m_sample] { sample->setText(I18n::t("fonts.previewSample")); });
    texts->addWidget(m_sample);
    row->addLayout(texts, 1);

    m_delete = new QPushButton(this);
    m_delete->setObjectName(QStringLiteral("fonts-modal-row-delete"));
    m_delete->setProperty("variant", QStringLiteral("ghost"));
    m_delete->setCursor(Qt::PointingHandCursor);
    m_delete->setAutoDefault(false);
    I18n::bindText(m_delete, Tr("fonts.delete"));
    I18n::bindAccessibleName(m_delete, Tr("fonts.deleteAriaLabel", {{QStringLiteral("name"), family}}));
    row->addWidget(m_delete);

    // clicked is emitted only for user clicks and not for setChecked, so the dialog can set the
    // check state without that change coming back as toggled.
    connect(m_check, &QCheckBox::clicked, this, &FontRow::toggled);
    connect(m_delete, &QPushButton::clicked, this, &FontRow::deleteRequested);
}

void FontRow::setSelectionMode(bool on)
{
    m_check->setVisible(on);
    m_delete->setVisible(!on);
}

void FontRow::setChecked(bool checked)
{
    m_check->setChecked(checked);
}

} // namespace vellumo

#include "moc_FontRow.cpp"
