#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace vellumo {

// Whether the AI background dialog is open, and the request of the
// new-project galleries to open it once the project they are creating is in
// the editor. Requests are numbered: only the latest one may be confirmed or
// cancelled, so a creation that answers late cannot open the dialog over a
// newer one. Owned by the page root.
class GalerieNouveauProjetModel : public QObject
{
    Q_OBJECT

public:
    enum class Demande { EnCreation, Prete };

    explicit GalerieNouveauProjetModel(QObject* parent = nullptr);

    bool ouverte() const { return m_ouverte; }
    void ouvrir();
    void fermer();

    std::optional<Demande> demandeApresCreation() const { return m_demande; }
    // Starts a request ("enCreation") and answers its token.
    int demanderApresCreation();
    // The creation succeeded: the request becomes "prete" when `token` is
    // the latest (or absent) and the request is still being created.
    void confirmerDemande(std::optional<int> token = std::nullopt);
    // The creation failed or was cancelled: clears the request when `token`
    // is the latest (or absent).
    void annulerDemande(std::optional<int> token = std::nullopt);
    // Clears a "prete" request and answers true; answers false otherwise.
    bool consommerDemande();

signals:
    void ouverteChanged(bool ouverte);
    void demandeChanged();

private:
    bool estDerniere(std::optional<int> token) const { return !token || *token == m_compteur; }
    void poser(std::optional<Demande> demande);

    bool m_ouverte = false;
    std::optional<Demande> m_demande;
    int m_compteur = 0;
};

// "enCreation", "prete".
QString toString(GalerieNouveauProjetModel::Demande demande);

} // namespace vellumo
