#pragma once

// Pieces the image library dialog's source files share: its labelled
// buttons and labels, and the guard its pending work checks.

#include "kit/I18n.h"
#include "library/ui/ImageLibraryModal.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace vellumo {

inline QPushButton* flatButton(const QString& name, Tr text, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    I18n::bindText(b, std::move(text));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

inline QLabel* boundLabel(const QString& name, Tr text, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    I18n::bindText(l, std::move(text));
    return l;
}

// The dialog as its pending work sees it: gone once its destruction began.
// (Destroying its children can settle futures whose continuations would
// otherwise find the dialog's members already destroyed.)
class ModalRef
{
public:
    ModalRef(ImageLibraryModal* modal)
        : m_modal(modal)
    {
    }
    explicit operator bool() const { return m_modal && !m_modal->isClosing(); }
    ImageLibraryModal* operator->() const { return m_modal.data(); }
    ImageLibraryModal* data() const { return m_modal.data(); }

private:
    QPointer<ImageLibraryModal> m_modal;
};

} // namespace vellumo
