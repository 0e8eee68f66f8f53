#pragma once

// The gear button of the editor's toolbar and the home screen that opens the
// settings dialog. It keeps the dialog's active tab while it lives, so the
// dialog reopens where the user left it.
//
//   auto* gear = new BoutonReglages(root.reglages(), toolbar);   // or
//   QWidget* gear = root.boutonReglages()(toolbar, "home-tool");

#include "application/settings/DialogueReglages.h"
#include "application/settings/ReglagesServices.h"

#include <QPointer>
#include <QPushButton>

namespace vellumo {

class BoutonReglages : public QPushButton
{
    Q_OBJECT

public:
    // `services` must outlive the button. `extraClass` joins the button's
    // style classes.
    BoutonReglages(const ReglagesServices& services, QWidget* parent, const QString& extraClass = {});

    void ouvrir();
    void fermer();
    DialogueReglages* dialogue() const { return m_dialogue; }
    QString ongletActif() const { return m_onglet; }

    // A 16 x 16 gear drawn in `color`.
    static QIcon roue(const QColor& color);

private:
    const ReglagesServices& m_services;
    QString m_onglet = QStringLiteral("apparence");
    QPointer<DialogueReglages> m_dialogue;
};

} // namespace vellumo
