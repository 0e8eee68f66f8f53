#pragma once

// The AI background dialog: the user describes a theme, picks an engine,
// sees what a generation costs and the credit balance, and starts the
// generation. The image becomes the layout's background (one undo step) on
// the document the generation started from, never on another one; every
// failure keeps the dialog open with its message.
//
// While a generation runs the dialog cannot be closed and every key press of
// the application is swallowed, so no editor shortcut acts meanwhile. Answers
// that arrive after the dialog or the document went away are dropped.

#include "aibackground/FondIAResultats.h"
#include "aibackground/GenererFondIA.h"
#include "kit/ModalFrame.h"

#include <QFuture>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vellumo {

class TemplateModel;

// Above the editor's own modals.
inline constexpr int Z_FOND_IA = 1000;

class FondIADialog : public ModalFrame
{
    Q_OBJECT

public:
    struct Context
    {
        TemplateModel* document = nullptr;
        ContentType contentType = ContentType::Layout;
        // Asked to close; the caller hides the dialog.
        std::function<void()> onClose;
        // The generation with its dependencies bound (genererFondIA).
        std::function<QFuture<ResultatFondIA>(const DemandeFondIA&)> generer;
        std::function<QFuture<SoldeFondIA>()> lireSolde;
        std::function<bool(const QString& url)> ouvrirLien;
    };

    enum class State { Editing, Running, Failed, Fallback };

    explicit FondIADialog(Context context, QWidget* parent = nullptr);
    ~FondIADialog() override;

    // Shows the dialog over `owner`'s window.
    static FondIADialog* open(QWidget* owner, Context context);

    // The actions behind the widgets, for the widgets and for tests.
    void chooseEngine(const QString& id);
    void setPrompt(const QString& text);
    void generate();

    State state() const { return m_state; }
    const QString& engine() const { return m_engine; }
    int cost() const;
    std::optional<double> balance() const { return m_balance; }
    // The key of the message shown, empty when none.
    const QString& errorKey() const { return m_errorKey; }
    const std::optional<QString>& rechargeLink() const { return m_rechargeLink; }
    QPlainTextEdit* promptField() const { return m_prompt; }

protected:
    void cancelRequested() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildBody();
    void refresh();
    void readBalance();
    void finishGeneration(const ResultatFondIA& result, std::uint64_t documentNumber);
    void fail(const QString& code, const Tr& message);
    void setRunning(bool running);
    bool promptBlank() const;

    Context m_ctx;
    State m_state = State::Editing;
    QString m_engine = QStringLiteral("gemini");
    bool m_running = false;
    bool m_busy = false;
    QString m_errorKey;
    std::optional<QString> m_rechargeLink;
    std::optional<double> m_balance;
    bool m_fallback = false;

    QLabel* m_costNotice = nullptr;
    QList<QPushButton*> m_engineCards;
    QLabel* m_balanceLabel = nullptr;
    QLabel* m_insufficient = nullptr;
    QPlainTextEdit* m_prompt = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_fallbackNotice = nullptr;
    QWidget* m_errorBox = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_recharge = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_generate = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace vellumo
