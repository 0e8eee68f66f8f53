#pragma once

// The waiting wheel of the publish steps: a 32-pixel ring turning once every
// 0.8 s while it is shown.

#include <QVariantAnimation>
#include <QWidget>

namespace vellumo {

class PublishSpinner : public QWidget
{
    Q_OBJECT

public:
    static constexpr int SIZE = 32;
    static constexpr int TURN_MS = 800;

    explicit PublishSpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {SIZE, SIZE}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation m_turn;
    qreal m_angle = 0;
};

} // namespace vellumo
