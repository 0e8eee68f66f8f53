#pragma once

// The files panel: the projects folder (open it, change it), autosave and
// its interval, and how many recent projects the home screen keeps. It reads
// everything when it is made and shows nothing until then; each setting
// shows the value read back after its write, so a write the database
// dropped shows the default again.

#include "kit/ConfirmModal.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace vellumo {

class Interrupteur;
class Segments;
struct ReglagesServices;

class VoletFichiers : public QWidget
{
    Q_OBJECT

public:
    VoletFichiers(const ReglagesServices& services, QWidget* parent);

    bool lu() const { return m_lu; }
    std::optional<QString> dossier() const { return m_dossier; }
    QLabel* cheminLabel() const { return m_chemin; }
    QPushButton* ouvrirBouton() const { return m_ouvrir; }
    QPushButton* changerBouton() const { return m_changer; }
    Interrupteur* sauvegarde() const { return m_sauvegarde; }
    Segments* intervalle() const { return m_intervalle; }
    Segments* recents() const { return m_recents; }
    // The folder change's confirmation while it is shown.
    ConfirmModal* confirmation() const { return m_confirmation; }

    // What a stored value shows: autosave on only for "true"; the interval
    // and the recent count as numbers (300 and 20 when absent or not a
    // number), pressing the segment of exactly that number.
    static bool sauvegardeActive(const std::optional<QString>& stored);
    static std::optional<QString> intervallePresse(const std::optional<QString>& stored);
    static std::optional<QString> recentsPresse(const std::optional<QString>& stored);

signals:
    // Everything was read and is shown.
    void charge();
    // A setting was read back after its write and is shown.
    void reglageRelu(const QString& key);

private:
    void construire();
    void lireReglages();
    void lireDossier(std::function<void()> then);
    void afficher(const QString& key, const std::optional<QString>& value);
    void ecrire(const QString& key, const QString& value);
    void ouvrirDossier();
    void changerDossier();
    void confirmerDossier(const QString& folder, int count);
    void appliquerDossier(const QString& folder);

    const ReglagesServices& m_services;
    bool m_lu = false;
    std::optional<QString> m_dossier;
    QWidget* m_contenu = nullptr;
    QLabel* m_chemin = nullptr;
    QPushButton* m_ouvrir = nullptr;
    QPushButton* m_changer = nullptr;
    Interrupteur* m_sauvegarde = nullptr;
    Segments* m_intervalle = nullptr;
    Segments* m_recents = nullptr;
    QPointer<ConfirmModal> m_confirmation;
};

} // namespace vellumo
