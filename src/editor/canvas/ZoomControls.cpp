/*
 * Builds the zoom bar as one row of four tool buttons, a separator, a slider and a percentage
 * label. Clicks go straight to the matching request signals and slider moves become zoomRequested;
 * showZoom is the way back, setting the slider without re-emitting.
 */
#include "editor/canvas/ZoomControls.h"

#include "kit/I18n.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <cmath>

namespace vellumo {

namespace {

// Each button carries the class property the style sheet matches on, takes no focus, and binds its
// tooltip and accessible name to the same translation key.
QToolButton* zoomButton(const char* name, const QString& text, const char* titleKey, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setProperty("class", QStringLiteral("zoom-button"));
    button->setText(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    I18n::bindToolTip(button, Tr(QLatin1String(titleKey)));
    I18n::bindAccessibleName(button, Tr(QLatin1String(titleKey)));
    return button;
}

} // namespace

ZoomControls::ZoomControls(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("ZoomControls"));
    setAttribute(Qt::WA_StyledBackground);

    // The literal labels are the same in every language; their titles are not.
    m_fit = zoomButton("zoomFit", QStringLiteral("Fit"), "zoom.fit", this);
    m_reset = zoomButton("zoomReset", QStringLiteral("100%"), "zoom.reset", this);
    m_out = zoomButton("zoomOut", QStringLiteral("\u2212"), "zoom.zoomOut", this);
    m_in = zoomButton("zoomIn", QStringLiteral("+"), "zoom.zoomIn", this);

    auto* separator = new QFrame(this);
    separator->setObjectName(QStringLiteral("zoomSeparator"));
    separator->setFixedSize(1, 18);

    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("zoomSlider"));
    // Slider units are percent, matching the factors 0.1 .. 3 at 100 units per 1.
    m_slider->setRange(10, 300);
    m_slider->setFixedWidth(120);
    m_slider->setFocusPolicy(Qt::NoFocus);

    m_percentage = new QLabel(this);
    m_percentage->setObjectName(QStringLiteral("zoomPercentage"));
    m_percentage->setAlignment(Qt::AlignCenter);
    m_percentage->setMinimumWidth(44);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    row->addWidget(m_fit);
    row->addWidget(m_reset);
    row->addWidget(separator);
    row->addWidget(m_out);
    row->addWidget(m_slider);
    row->addWidget(m_percentage);
    row->addWidget(m_in);

    connect(m_fit, &QToolButton::clicked, this, &ZoomControls::fitToViewRequested);
    connect(m_reset, &QToolButton::clicked, this, &ZoomControls::resetZoomRequested);
    connect(m_out, &QToolButton::clicked, this, &ZoomControls::zoomOutRequested);
    connect(m_in, &QToolButton::clicked, this, &ZoomControls::zoomInRequested);
    // A slider at 150 asks for a factor of 1.5.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) { emit zoomRequested(value / 100.0); });

    // Starts at 100% so the bar shows a zoom before the owner first calls showZoom.
    showZoom(1, 100);
}

void ZoomControls::showZoom(double zoomLevel, int zoomPercentage)
{
    // Without the blocker, setValue would emit zoomRequested and echo the shown zoom back as a
    // request.
    const QSignalBlocker blocker(m_slider);
    // lround keeps 0.7499999 on 75 where a plain cast would give 74.
    m_slider->setValue(int(std::lround(zoomLevel * 100)));
    m_percentage->setText(QString::number(zoomPercentage) + QLatin1Char('%'));
}

} // namespace vellumo

#include "moc_ZoomControls.cpp"
