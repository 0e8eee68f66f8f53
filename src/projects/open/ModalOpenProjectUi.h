#pragma once

#include "projects/open/OpenProjectUi.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace vellumo {

class ConfirmModal;
class PromptModal;
struct PromptModalProps;
class Toast;

// The open project's dialogs drawn with the frame's shared modals over the
// window of `owner`, and its messages in one shared toast (a new message
// replaces the one shown). A dialog still open when another of its kind is
// asked for is answered as cancelled and replaced.
class ModalOpenProjectUi : public QObject, public OpenProjectUi
{
    Q_OBJECT

public:
    explicit ModalOpenProjectUi(QWidget* owner);
    ~ModalOpenProjectUi() override;

    QFuture<bool> confirmerAbandon() override;
    QFuture<std::optional<QString>> demanderNomSauvegarde(const QString& defaultName) override;
    QFuture<std::optional<QString>> demanderNomCopie(const QString& defaultName) override;
    QFuture<ChoixCollision> demanderCollision() override;
    void afficherToast(const QString& key, const QVariantHash& params = {}) override;
    void retirerToast(const QString& key) override;
    QString texte(const QString& key, const QVariantHash& params = {}) const override;

    // What is shown (tests and screenshots).
    ConfirmModal* confirmation() const;
    PromptModal* prompt() const;
    Toast* toast() const;

private:
    QFuture<std::optional<QString>> demanderNom(PromptModalProps props);
    void closeConfirm();
    void closePrompt();

    QPointer<QWidget> m_owner;
    QPointer<ConfirmModal> m_confirm;
    std::function<void()> m_confirmCancelled;
    QPointer<PromptModal> m_prompt;
    std::function<void()> m_promptCancelled;
    QPointer<Toast> m_toast;
    // The key of the text it shows.
    QString m_toastKey;
};

} // namespace vellumo
