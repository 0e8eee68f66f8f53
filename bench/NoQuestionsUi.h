#pragma once

// The open project's questions for a benchmark: every one answered "no" at
// once, no toast shown, each text its key.

#include "projects/open/OpenProjectUi.h"

#include <QFuture>

#include <optional>

namespace vellumo::bench {

class NoQuestionsUi : public OpenProjectUi
{
public:
    QFuture<bool> confirmerAbandon() override { return QtFuture::makeReadyFuture(true); }
    QFuture<std::optional<QString>> demanderNomSauvegarde(const QString&) override
    {
        return QtFuture::makeReadyFuture(std::optional<QString>());
    }
    QFuture<std::optional<QString>> demanderNomCopie(const QString&) override
    {
        return QtFuture::makeReadyFuture(std::optional<QString>());
    }
    QFuture<ChoixCollision> demanderCollision() override { return QtFuture::makeReadyFuture(ChoixCollision::Annuler); }
    void afficherToast(const QString&, const QVariantHash&) override {}
    void retirerToast(const QString&) override {}
    QString texte(const QString& key, const QVariantHash&) const override { return key; }
};

} // namespace vellumo::bench
