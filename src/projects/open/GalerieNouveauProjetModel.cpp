/*
 * Keeps two pieces of gallery state: whether the dialog is open, and a numbered request to open it
 * that goes from EnCreation to Prete and is then consumed. A counter hands out the tokens, and
 * only the newest token moves or clears the request. poser emits demandeChanged only on a real
 * change.
 */
#include "projects/open/GalerieNouveauProjetModel.h"

namespace vellumo {

GalerieNouveauProjetModel::GalerieNouveauProjetModel(QObject* parent)
    : QObject(parent)
{
}

void GalerieNouveauProjetModel::ouvrir()
{
    if (m_ouverte)
        return;
    m_ouverte = true;
    emit ouverteChanged(true);
}

void GalerieNouveauProjetModel::fermer()
{
    if (!m_ouverte)
        return;
    m_ouverte = false;
    emit ouverteChanged(false);
}

int GalerieNouveauProjetModel::demanderApresCreation()
{
    // Tokens count from 1. Starting a second request (token 2) makes a late answer carrying token
    // 1 a no-op.
    ++m_compteur;
    poser(Demande::EnCreation);
    return m_compteur;
}

void GalerieNouveauProjetModel::confirmerDemande(std::optional<int> token)
{
    // A confirmation that arrives after a cancellation finds no EnCreation request and changes
    // nothing.
    if (estDerniere(token) && m_demande == Demande::EnCreation)
        poser(Demande::Prete);
}

void GalerieNouveauProjetModel::annulerDemande(std::optional<int> token)
{
    if (estDerniere(token))
        poser(std::nullopt);
}

bool GalerieNouveauProjetModel::consommerDemande()
{
    if (m_demande != Demande::Prete)
        return false;
    poser(std::nullopt);
    return true;
}

void GalerieNouveauProjetModel::poser(std::optional<Demande> demande)
{
    if (m_demande == demande)
        return;
    m_demande = demande;
    emit demandeChanged();
}

QString toString(GalerieNouveauProjetModel::Demande demande)
{
    return demande == GalerieNouveauProjetModel::Demande::Prete ? QStringLiteral("prete") : QStringLiteral("enCreation");
}

} // namespace vellumo

#include "moc_GalerieNouveauProjetModel.cpp"
