/*
 * Checks a model that holds one pending request addressed by tokens: demanderApresCreation hands
 * out a token and marks the request EnCreation, confirmerDemande with that token turns it Prete,
 * and consommerDemande answers true once for a Prete request and then clears it. annulerDemande
 * drops the request, a token older than the latest is ignored, and the open flag signals only real
 * changes.
 */
#include "projects/open/GalerieNouveauProjetModel.h"

#include <gtest/gtest.h>

using namespace vellumo;

using Demande = GalerieNouveauProjetModel::Demande;

TEST(GalerieNouveauProjet, ACreationThatSucceedsOpensTheDialogOnce)
{
    GalerieNouveauProjetModel m;
    EXPECT_FALSE(m.consommerDemande());
    const int token = m.demanderApresCreation();
    EXPECT_EQ(m.demandeApresCreation(), Demande::EnCreation);
    EXPECT_FALSE(m.consommerDemande());
    m.confirmerDemande(token);
    EXPECT_EQ(m.demandeApresCreation(), Demande::Prete);
    EXPECT_TRUE(m.consommerDemande());
    EXPECT_EQ(m.demandeApresCreation(), std::nullopt);
    EXPECT_FALSE(m.consommerDemande());
}

TEST(GalerieNouveauProjet, AFailedCreationLeavesNoRequest)
{
    GalerieNouveauProjetModel m;
    const int token = m.demanderApresCreation();
    m.annulerDemande(token);
    EXPECT_EQ(m.demandeApresCreation(), std::nullopt);
    // Confirming after the cancel finds nothing to confirm, so the request stays absent rather
    // than coming back as Prete.
    m.confirmerDemande(token);
    EXPECT_EQ(m.demandeApresCreation(), std::nullopt);
}

TEST(GalerieNouveauProjet, AStaleTokenDoesNothing)
{
    GalerieNouveauProjetModel m;
    const int old = m.demanderApresCreation();
    const int latest = m.demanderApresCreation();
    ASSERT_NE(old, latest);
    m.confirmerDemande(old);
    EXPECT_EQ(m.demandeApresCreation(), Demande::EnCreation);
    m.annulerDemande(old);
    EXPECT_EQ(m.demandeApresCreation(), Demande::EnCreation);
    m.confirmerDemande(latest);
    EXPECT_EQ(m.demandeApresCreation(), Demande::Prete);
    // Without a token the latest request is meant.
    m.annulerDemande();
    EXPECT_EQ(m.demandeApresCreation(), std::nullopt);
}

TEST(GalerieNouveauProjet, OpensAndCloses)
{
    GalerieNouveauProjetModel m;
    int changes = 0;
    QObject::connect(&m, &GalerieNouveauProjetModel::ouverteChanged, [&] { ++changes; });
    m.ouvrir();
    // The second ouvrir finds the model already open, which is why only two changes are counted
    // below, not three.
    m.ouvrir();
    EXPECT_TRUE(m.ouverte());
    m.fermer();
    EXPECT_FALSE(m.ouverte());
    EXPECT_EQ(changes, 2);
}
