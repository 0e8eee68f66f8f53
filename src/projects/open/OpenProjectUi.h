#pragma once

// What the open project asks of the interface: the unsaved-changes question,
// the two name prompts, the import collision choice, toasts and translated
// texts. The program draws them with the frame's modals
// (ModalOpenProjectUi); tests answer them directly.

#include <QFuture>
#include <QString>
#include <QVariantHash>

#include <optional>

namespace vellumo {

class OpenProjectUi
{
public:
    enum class ChoixCollision { ImporterCommeCopie, OuvrirExistant, Annuler };

    virtual ~OpenProjectUi() = default;

    // "Modifications non sauvegardées": true = go on without saving.
    virtual QFuture<bool> confirmerAbandon() = 0;
    // "Enregistrer le projet": the trimmed name, nothing when cancelled.
    virtual QFuture<std::optional<QString>> demanderNomSauvegarde(const QString& defaultName) = 0;
    // "Dupliquer le projet": the same.
    virtual QFuture<std::optional<QString>> demanderNomCopie(const QString& defaultName) = 0;
    // "Projet déjà dans la bibliothèque".
    virtual QFuture<ChoixCollision> demanderCollision() = 0;
    // The shared toast showing the text of `key`.
    virtual void afficherToast(const QString& key, const QVariantHash& params = {}) = 0;
    // The shared toast goes if it still shows the text of `key`.
    virtual void retirerToast(const QString& key) = 0;
    // The text of `key` in the interface's language.
    virtual QString texte(const QString& key, const QVariantHash& params = {}) const = 0;
};

} // namespace vellumo
