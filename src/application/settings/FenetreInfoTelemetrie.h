#pragma once

// What the usage statistics collect, in three short paragraphs. Escape, the
// close button and a click outside close it.

#include "kit/ModalFrame.h"

namespace vellumo {

class FenetreInfoTelemetrie : public ModalFrame
{
    Q_OBJECT

public:
    explicit FenetreInfoTelemetrie(QWidget* parent = nullptr);

protected:
    void cancelRequested() override { dismiss(); }
};

} // namespace vellumo
