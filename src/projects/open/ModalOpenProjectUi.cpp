/*
 * Implements the open project's dialogs on top of the kit's ConfirmModal, PromptModal and Toast,
 * turning each dialog into a QFuture answered by a started QPromise. Confirm-type dialogs share
 * one slot and prompts share another. Asking again first fires the pending cancel callback and
 * then dismisses the shown modal, so a pending future hears "cancelled" instead of waiting
 * forever. The destructor fires the same callbacks. The toast slot is reused, and its text key is
 * remembered so only the matching message can be withdrawn.
 */
#include "projects/open/ModalOpenProjectUi.h"

#include "kit/ConfirmModal.h"
#include "kit/I18n.h"
#include "kit/PromptModal.h"
#include "kit/Toast.h"

#include <QPromise>
#include <QWidget>

#include <memory>
#include <utility>

namespace vellumo {

namespace {

// Settles once: a dialog's buttons, its replacement and its owner's end may
// all try.
template <class T>
std::function<void(T)> once(std::shared_ptr<QPromise<T>> promise)
{
    // Checking isFinished makes every later call a no-op: a button callback that fires after a
    // replacement has already answered false adds nothing.
    return [promise](T value) {
        if (promise->future().isFinished())
            return;
        promise->addResult(std::move(value));
        promise->finish();
    };
}

template <class T>
std::shared_ptr<QPromise<T>> started()
{
    // Started at once, so the future is running before any dialog callback can settle it.
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    return promise;
}

} // namespace

ModalOpenProjectUi::ModalOpenProjectUi(QWidget* owner)
    : QObject(owner)
    , m_owner(owner)
{
}

ModalOpenProjectUi::~ModalOpenProjectUi()
{
    // Whoever waits hears "cancelled" rather than nothing.
    if (m_confirmCancelled)
        std::exchange(m_confirmCancelled, nullptr)();
    if (m_promptCancelled)
        std::exchange(m_promptCancelled, nullptr)();
}

ConfirmModal* ModalOpenProjectUi::confirmation() const
{
    return m_confirm;
}

PromptModal* ModalOpenProjectUi::prompt() const
{
    return m_prompt;
}

Toast* ModalOpenProjectUi::toast() const
{
    return m_toast;
}

// Only dismisses; the caller answers. Clearing m_confirmCancelled keeps a later request or the
// destructor from answering a dialog that is already settled.
void ModalOpenProjectUi::closeConfirm()
{
    if (m_confirm)
        m_confirm->dismiss();
    m_confirm = nullptr;
    m_confirmCancelled = nullptr;
}

void ModalOpenProjectUi::closePrompt()
{
    if (m_prompt)
        m_prompt->dismiss();
    m_prompt = nullptr;
    m_promptCancelled = nullptr;
}

QFuture<bool> ModalOpenProjectUi::confirmerAbandon()
{
    auto promise = started<bool>();
    // A previous confirm still open is answered before its modal goes. Both confirm kinds share
    // this slot, so an open collision choice gets Annuler here.
    if (m_confirmCancelled)
        std::exchange(m_confirmCancelled, nullptr)();
    closeConfirm();
    const auto answer = once(promise);
    ConfirmModalProps props;
    props.title = Tr("dialogs.unsavedChanges");
    props.message = {Tr("dialogs.unsavedChangesMessage")};
    props.confirmLabel = Tr("dialogs.discardChanges");
    props.cancelLabel = Tr("dialogs.cancelDiscard");
    // Closing before answering keeps this callback from dismissing a dialog that the answer's
    // continuation opens.
    props.onConfirm = [this, answer] {
        closeConfirm();
        answer(true);
    };
    props.onCancel = [this, answer] {
        closeConfirm();
        answer(false);
    };
    // Used when a newer dialog or the destructor replaces this one: the answer is false, the same
    // as the cancel button.
    m_confirmCancelled = [answer] { answer(false); };
    m_confirm = ConfirmModal::open(m_owner, std::move(props));
    return promise->future();
}

QFuture<OpenProjectUi::ChoixCollision> ModalOpenProjectUi::demanderCollision()
{
    auto promise = started<ChoixCollision>();
    if (m_confirmCancelled)
        std::exchange(m_confirmCancelled, nullptr)();
    closeConfirm();
    const auto answer = once(promise);
    ConfirmModalProps props;
    props.icon = QStringLiteral("📁");
    props.title = Tr("import.collisionTitle");
    props.message = {Tr("import.collisionMessage")};
    props.confirmLabel = Tr("import.asCopy");
    props.secondaryLabel = Tr("import.openExisting");
    props.cancelLabel = Tr("dialogs.cancelDiscard");
    props.onConfirm = [this, answer] {
        closeConfirm();
        answer(ChoixCollision::ImporterCommeCopie);
    };
    props.onSecondary = [this, answer] {
        closeConfirm();
        answer(ChoixCollision::OuvrirExistant);
    };
    props.onCancel = [this, answer] {
        closeConfirm();
        answer(ChoixCollision::Annuler);
    };
    // A replaced collision dialog answers Annuler, the same as its cancel button.
    m_confirmCancelled = [answer] { answer(ChoixCollision::Annuler); };
    m_confirm = ConfirmModal::open(m_owner, std::move(props));
    return promise->future();
}

QFuture<std::optional<QString>> ModalOpenProjectUi::demanderNomSauvegarde(const QString& defaultName)
{
    PromptModalProps props;
    props.title = Tr("savePrompt.title");
    props.label = Tr("savePrompt.label");
    props.confirmLabel = Tr("savePrompt.confirm");
    props.cancelLabel = Tr("savePrompt.cancel");
    props.defaultValue = defaultName;
    return demanderNom(std::move(props));
}

QFuture<std::optional<QString>> ModalOpenProjectUi::demanderNomCopie(const QString& defaultName)
{
    PromptModalProps props;
    props.title = Tr("duplicatePrompt.title");
    props.label = Tr("duplicatePrompt.label");
    props.confirmLabel = Tr("duplicatePrompt.confirm");
    props.cancelLabel = Tr("duplicatePrompt.cancel");
    props.defaultValue = defaultName;
    return demanderNom(std::move(props));
}

// Shared by both name prompts, which differ only in their texts and default value. A newer prompt
// cancels an older one with nullopt.
QFuture<std::optional<QString>> ModalOpenProjectUi::demanderNom(PromptModalProps props)
{
    auto promise = started<std::optional<QString>>();
    if (m_promptCancelled)
        std::exchange(m_promptCancelled, nullptr)();
    closePrompt();
    const auto answer = once(promise);
    props.onConfirm = [this, answer](const QString& name) {
        closePrompt();
        answer(name);
    };
    props.onCancel = [this, answer] {
        closePrompt();
        answer(std::nullopt);
    };
    m_promptCancelled = [answer] { answer(std::nullopt); };
    m_prompt = PromptModal::open(m_owner, std::move(props));
    return promise->future();
}

void ModalOpenProjectUi::afficherToast(const QString& key, const QVariantHash& params)
{
    // The key is stored even when only the shown toast's text changes, so retirerToast matches the
    // latest message.
    m_toastKey = key;
    if (m_toast) {
        m_toast->setMessage(Tr(key, params));
        return;
    }
    ToastProps props;
    props.message = Tr(key, params);
    props.closeLabel = Tr("import.close");
    // Closing from the toast itself empties the slot, so the next message builds a new toast.
    props.onDismiss = [this] {
        if (m_toast)
            m_toast->dismiss();
        m_toast = nullptr;
    };
    m_toast = new Toast(m_owner, std::move(props));
}

void ModalOpenProjectUi::retirerToast(const QString& key)
{
    // A toast that now shows another key's text is left alone: an export message that replaced a
    // save failure survives withdrawal of the save key.
    if (!m_toast || m_toastKey != key)
        return;
    m_toast->dismiss();
    m_toast = nullptr;
}

QString ModalOpenProjectUi::texte(const QString& key, const QVariantHash& params) const
{
    return I18n::t(key, params);
}

} // namespace vellumo

#include "moc_ModalOpenProjectUi.cpp"
