/*
 * A row made of a label, a stepped slider and a localized percentage. The user's moves are snapped
 * to the step and re-emitted, while setValue changes the shown value without emitting.
 */
#include "newproject/gallery/ThumbnailSizeSlider.h"

#include "kit/I18n.h"
#include "newproject/gallery/GalleryRules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

namespace vellumo {

ThumbnailSizeSlider::ThumbnailSizeSlider(int value, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("npg-thumbnail-size"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* label = new QLabel(this);
    I18n::bindText(label, Tr(QStringLiteral("galleryRefinements.thumbnailSize")));
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("npg-thumbnail-slider"));
    m_slider->setRange(THUMBNAIL_SIZE_MIN, THUMBNAIL_SIZE_MAX);
    m_slider->setSingleStep(THUMBNAIL_SIZE_STEP);
    m_slider->setPageStep(THUMBNAIL_SIZE_STEP * 2);
    m_slider->setTickInterval(THUMBNAIL_SIZE_STEP);
    // Narrower in a narrow column (long labels, in German), never wider.
    m_slider->setMinimumWidth(80);
    m_slider->setMaximumWidth(140);
    m_slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    I18n::bindAccessibleName(m_slider, Tr(QStringLiteral("galleryRefinements.thumbnailSize")));
    // As the buddy, the slider is what the label's mnemonic focuses.
    label->setBuddy(m_slider);
    m_value = new QLabel(this);
    m_value->setObjectName(QStringLiteral("npg-thumbnail-value"));
    m_value->setMinimumWidth(44);
    row->addWidget(label);
    row->addWidget(m_slider);
    row->addWidget(m_value);
    row->addStretch(1);
    // Shows the starting value before the handler below is connected; setValue blocks signals in
    // any case.
    setValue(value);
    connect(m_slider, &QSlider::valueChanged, this, [this](int raw) {
        // Dragging passes through every value: keep the steps of 5.
        const int stepped = THUMBNAIL_SIZE_MIN
            + (raw - THUMBNAIL_SIZE_MIN + THUMBNAIL_SIZE_STEP / 2) / THUMBNAIL_SIZE_STEP * THUMBNAIL_SIZE_STEP;
        // Rounds to the nearest step, half up. With a minimum of 100 and a step of 5, raw 112
        // gives 100 + (12 + 2) / 5 * 5 = 110, and raw 113 gives 100 + 15 / 5 * 5 = 115. The
        // blocker keeps the corrected setValue from re-entering this handler.
        if (stepped != raw) {
            const QSignalBlocker block(m_slider);
            m_slider->setValue(stepped);
        }
        showValue();
        emit valueChanged(stepped);
    });
    // Re-formats the percentage when the interface language changes.
    I18n::bind(this, [this] { showValue(); });
}

int ThumbnailSizeSlider::value() const
{
    return m_slider->value();
}

void ThumbnailSizeSlider::setValue(int value)
{
    // Blocked so that a value set by code emits no valueChanged; QSlider still clamps it to its
    // range.
    const QSignalBlocker block(m_slider);
    m_slider->setValue(value);
    showValue();
}

void ThumbnailSizeSlider::showValue()
{
    // The number is formatted in the current locale, and the text serves both as the visible label
    // and as the slider's accessible description.
    const QString number = I18n::currentLocale().toString(m_slider->value());
    const QString text = I18n::t(QStringLiteral("galleryRefinements.percent"), {{QStringLiteral("value"), number}});
    m_value->setText(text);
    m_slider->setAccessibleDescription(text);
}

} // namespace vellumo

#include "moc_ThumbnailSizeSlider.cpp"
