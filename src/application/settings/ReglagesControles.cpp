/*
 * Implements the settings controls. Interrupteur paints its own track and knob from its checked,
 * enabled and focus state. Segments lays checkable buttons out in a grid and keeps them pressed
 * according to a stored value rather than clicks; it reports clicks through choisi so the caller
 * can write the choice and then call setValeur with what it reads back. The free functions build
 * labelled rows that adopt their control and may add help text under it.
 */
#include "application/settings/ReglagesControles.h"

#include "kit/I18n.h"
#include "kit/StyledLabel.h"
#include "kit/Theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellumo {

Interrupteur::Interrupteur(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    // The painting below assumes exactly this size, 40 px wide and 22 px high.
    setFixedSize(40, 22);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setProperty("class", QStringLiteral("reglages-interrupteur"));
}

void Interrupteur::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor track = isChecked() ? Theme::color(QStringLiteral("--accent-primary"))
                               : Theme::color(QStringLiteral("--bg-tertiary"));
    // A disabled switch keeps its colour at half its opacity, so an alpha of 1.0 becomes 0.5.
    if (!isEnabled())
        track.setAlphaF(track.alphaF() * 0.5);
    p.setBrush(track);
    // A radius of 11, half the 22 px height, makes the track a pill.
    p.drawRoundedRect(QRectF(rect()), 11, 11);
    p.setBrush(QColor(Qt::white));
    // The 16 px knob sits 3 px from the edges: x 3 when off and x 21 when on, since 21 + 16 + 3 =
    // 40.
    p.drawEllipse(QRectF(isChecked() ? 21 : 3, 3, 16, 16));
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Theme::color(QStringLiteral("--border-focus")), 1.5));
        // Insetting by 0.75, half of the 1.5 px pen, keeps the focus ring's stroke inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
    }
}

Segments::Segments(QWidget* parent, int columns)
    : QWidget(parent)
    , m_columns(columns)
{
    setProperty("class", QStringLiteral("reglages-segments"));
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(4);
}

QPushButton* Segments::ajouter(const QString& value, Tr label)
{
    auto* button = new QPushButton(this);
    button->setObjectName(QStringLiteral("reglages-segment-") + value);
    button->setProperty("class", QStringLiteral("reglages-segment"));
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    I18n::bindText(button, std::move(label));
    // The index is the count before appending. With 3 columns the fifth button (index 4) goes to
    // row 1, column 1; with no columns every button joins row 0.
    const int index = int(m_buttons.size());
    if (m_columns > 0)
        m_grid->addWidget(button, index / m_columns, index % m_columns);
    else
        m_grid->addWidget(button, 0, index);
    m_buttons.append({value, button});
    connect(button, &QPushButton::clicked, this, [this, button, value] {
        // The pressed state follows the value, not the click.
        button->setChecked(m_value == value);
        emit choisi(value);
    });
    return button;
}

void Segments::setValeur(const std::optional<QString>& value)
{
    m_value = value;
    // A nullopt value unpresses every button, and a string that matches no button does the same.
    for (const auto& [v, button] : m_buttons)
        button->setChecked(value && *value == v);
}

QPushButton* Segments::bouton(const QString& value) const
{
    // Linear search: the first button added for a value wins, and nullptr means no button has that
    // value.
    for (const auto& [v, button] : m_buttons) {
        if (v == value)
            return button;
    }
    return nullptr;
}

QLabel* titreReglages(Tr title, QWidget* parent)
{
    return styledLabel("reglages-section-titre", std::move(title), parent);
}

QLabel* aideReglage(Tr text, QWidget* parent)
{
    auto* label = styledLabel("reglages-aide", std::move(text), parent);
    label->setWordWrap(true);
    return label;
}

QWidget* ligneReglage(Tr name, QWidget* control, Tr help, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setProperty("class", QStringLiteral("reglages-ligne"));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    auto* label = new QLabel(row);
    label->setProperty("class", QStringLiteral("reglages-nom"));
    label->setWordWrap(true);
    I18n::bindText(label, std::move(name));
    label->setBuddy(control);
    // The name label takes the spare width (stretch 1), which pushes the control to the right
    // edge.
    line->addWidget(label, 1);
    // The row adopts the control, so the control is destroyed along with the row.
    control->setParent(row);
    line->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addLayout(line);
    if (!help.isNull())
        column->addWidget(aideReglage(std::move(help), row));
    return row;
}

} // namespace vellumo

#include "moc_ReglagesControles.cpp"
