#pragma once

// The settings dialog: a rail of three tabs (appearance, files, privacy) on
// the left, the active panel on the right, the program's version in the
// footer. Every change is written at once; there is no "apply" and no
// cancel. Escape, a click on the dim background and "✕" close it. Its panels
// live only while it is open, so each opening reads the settings again.

#include "kit/ModalFrame.h"

#include <QMap>
#include <QStringList>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace vellumo {

struct ReglagesServices;

class DialogueReglages : public ModalFrame
{
    Q_OBJECT

public:
    // The tab ids, in the rail's order.
    static const QStringList& onglets();

    // `onOnglet` hears each tab chosen, `onFermer` each request to close.
    DialogueReglages(const ReglagesServices& services, const QString& onglet, std::function<void(QString)> onOnglet,
        std::function<void()> onFermer, QWidget* parent = nullptr);

    QString ongletActif() const { return m_actif; }
    void choisirOnglet(const QString& id);
    QPushButton* ongletBouton(const QString& id) const { return m_boutons.value(id); }
    QWidget* voletActif() const { return m_volet; }
    QScrollArea* panneau() const { return m_panneau; }
    QLabel* versionLabel() const { return m_version; }

protected:
    void cancelRequested() override;

private:
    const ReglagesServices& m_services;
    std::function<void(QString)> m_onOnglet;
    std::function<void()> m_onFermer;
    QString m_actif;
    QMap<QString, QPushButton*> m_boutons;
    QScrollArea* m_panneau = nullptr;
    QWidget* m_volet = nullptr;
    QLabel* m_version = nullptr;
};

} // namespace vellumo
