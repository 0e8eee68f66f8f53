/*
 * Builds the AI background dialog and keeps its widgets in step with a few member flags. Most
 * state changes go through refresh, which recomputes visibility, enabled state and the
 * cost-dependent texts. generate records the document number, builds a request and hands it to the
 * context's generer. whenSettled routes the answer, or any exception, to finishGeneration on this
 * object. finishGeneration re-reads the balance, then fails with an error key, places the image
 * only if the document number still matches, or enters the fallback state. While m_busy is set, an
 * application-wide event filter swallows keys; setRunning installs and removes it, and the
 * destructor removes it again.
 */
#include "aibackground/ui/FondIADialog.h"

#include "aibackground/FondIAMoteurs.h"
#include "core/Timeouts.h"
#include "editor/state/TemplateModel.h"
#include "kit/I18n.h"
#include "telemetry/Telemetry.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

namespace vellumo {

using namespace codes_fond_ia;

namespace {

QString latin1(std::string_view text)
{
    // The explicit size is needed because a string_view is not guaranteed to be null-terminated.
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QLabel* makeLabel(QWidget* parent, const char* name, bool wrap = true)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(wrap);
    // Plain text, so a translated or service-supplied string is never read as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}


} // namespace

FondIADialog::FondIADialog(Context context, QWidget* parent)
    : ModalFrame(
          [] {
              Options o = Options::named(QStringLiteral("fondia-dialog"), Z_FOND_IA, 520);
              o.maxHeightRatio = 0.9;
              return o;
          }(),
          parent)
    , m_ctx(std::move(context))
{
    setTitle(Tr("fondIA.titre"));
    buildBody();
    m_cancel = addButton("fondia-cancel", Tr("fondIA.annuler"), ButtonVariant::Ghost, [this] {
        cancelRequested();
    });
    // The label is computed, so cost() is evaluated whenever the text is rebuilt; refresh rebinds
    // it when the engine changes.
    m_generate = addButton("fondia-generate", Tr::computed([this] {
        return I18n::t("fondIA.generer", {{QStringLiteral("credits"), cost()}});
    }),
        ButtonVariant::Accent, [this] { generate(); });
    m_close = addButton("fondia-close", Tr("fondIA.fermer"), ButtonVariant::Accent, [this] {
        if (m_ctx.onClose)
            m_ctx.onClose();
    });
    // buildBody must run before this and before refresh, because both dereference the widgets it
    // creates.
    setInitialFocus(m_prompt);
    refresh();
    // The balance label stays hidden until this read settles.
    readBalance();
}

FondIADialog::~FondIADialog()
{
    // Removing a filter that was never installed is a no-op in Qt, so this holds whether or not a
    // generation was running.
    qApp->removeEventFilter(this);
}

FondIADialog* FondIADialog::open(QWidget* owner, Context context)
{
    auto* dialog = new FondIADialog(std::move(context));
    dialog->openOver(owner);
    return dialog;
}

int FondIADialog::cost() const
{
    // Looks up the table entry for the current engine id and prices it for the context's content
    // type.
    return coutEnCredits(moteurParId(m_engine.toStdString()), m_ctx.contentType);
}

void FondIADialog::buildBody()
{
    QWidget* body = this->body();
    QVBoxLayout* layout = bodyLayout();
    // Layout content gets the mask-format notice; any other type gets the screen-format notice.
    const bool print = m_ctx.contentType == ContentType::Layout;

    auto* notices = new QWidget(body);
    notices->setObjectName(QStringLiteral("fondia-notices"));
    auto* noticeLayout = new QVBoxLayout(notices);
    noticeLayout->setContentsMargins(0, 0, 0, 0);
    noticeLayout->setSpacing(4);
    // Each notice is a plain-text label whose bullet prefix is added inside the computed text, so
    // it follows language changes.
    const auto bullet = [&](const char* name, Tr text) {
        QLabel* label = makeLabel(notices, name);
        label->setProperty("class", QStringLiteral("fondia-notice"));
        I18n::bindText(label, Tr::computed([text] { return QStringLiteral("•  ") + text.text(); }));
        noticeLayout->addWidget(label);
        return label;
    };
    bullet("fondia-notice-result", Tr("fondIA.avertissementResultat"));
    // Kept as a member so that refresh can rebind it with the new cost when another engine is
    // chosen.
    m_costNotice = bullet("fondia-notice-cost", Tr::computed([this] {
        return I18n::t("fondIA.avertissementCout", {{QStringLiteral("credits"), cost()}});
    }));
    bullet("fondia-notice-format", print ? Tr("fondIA.avertissementFormatMasque")
                                         : Tr("fondIA.avertissementFormatEcran"));
    bullet("fondia-notice-background", Tr("fondIA.avertissementFond"));
    layout->addWidget(notices);

    QLabel* engineLabel = makeLabel(body, "fondia-engine-label");
    engineLabel->setProperty("class", QStringLiteral("fondia-field-label"));
    I18n::bindText(engineLabel, Tr("fondIA.choixMoteur"));
    layout->addWidget(engineLabel);
    auto* cards = new QWidget(body);
    auto* grid = new QGridLayout(cards);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    int column = 0;
    // One checkable card per table entry, all on grid row 0, with the column advancing per engine.
    for (const MoteurFondIA& m : MOTEURS_FOND_IA) {
        const QString id = latin1(m.id);
        auto* card = new QPushButton(cards);
        card->setObjectName(QStringLiteral("fondia-engine-") + id);
        card->setProperty("class", QStringLiteral("fondia-engine-card"));
        card->setCheckable(true);
        card->setCursor(Qt::PointingHandCursor);
        const ContentType type = m_ctx.contentType;
        // The computed text keeps a pointer to the table entry, so it relies on that entry
        // outliving the card.
        const MoteurFondIA* engine = &m;
        I18n::bindText(card, Tr::computed([engine, type] {
            return I18n::t(latin1(engine->cleLibelle)) + QLatin1Char('\n') +
                I18n::t("fondIA.credits", {{QStringLiteral("credits"), coutEnCredits(*engine, type)}}) +
                QStringLiteral(" · ") +
                I18n::t("fondIA.duree", {{QStringLiteral("secondes"), dureeIndicative(*engine, type)}});
        }));
        // Only the id string is captured; chooseEngine checks it against the table again.
        connect(card, &QPushButton::clicked, this, [this, id] { chooseEngine(id); });
        grid->addWidget(card, 0, column++);
        m_engineCards.append(card);
    }
    layout->addWidget(cards);

    m_balanceLabel = makeLabel(body, "fondia-balance");
    layout->addWidget(m_balanceLabel);
    m_insufficient = makeLabel(body, "fondia-insufficient");
    I18n::bindText(m_insufficient, Tr("fondIA.soldeInsuffisant"));
    layout->addWidget(m_insufficient);

    QLabel* promptLabel = makeLabel(body, "fondia-prompt-label");
    promptLabel->setProperty("class", QStringLiteral("fondia-field-label"));
    I18n::bindText(promptLabel, Tr("fondIA.promptLabel"));
    layout->addWidget(promptLabel);
    m_prompt = new QPlainTextEdit(body);
    m_prompt->setObjectName(QStringLiteral("fondia-prompt"));
    m_prompt->setTabChangesFocus(true);
    const QFontMetrics metrics(m_prompt->font());
    // Four text lines plus a fixed 18; for example, a line spacing of 16 gives 16*4+18 = 82.
    m_prompt->setFixedHeight(metrics.lineSpacing() * 4 + 18);
    // The placeholder is set inside a bind callback, so it is reset on each language change; it
    // captures the editor, not the dialog.
    I18n::bind(m_prompt, [edit = m_prompt] { edit->setPlaceholderText(I18n::t("fondIA.promptExemple")); });
    promptLabel->setBuddy(m_prompt);
    // Re-evaluated on each keystroke, so Generate becomes enabled as soon as the prompt is
    // non-blank.
    connect(m_prompt, &QPlainTextEdit::textChanged, this, &FondIADialog::refresh);
    layout->addWidget(m_prompt);

    m_status = makeLabel(body, "fondia-status");
    I18n::bindText(m_status, Tr::computed([this] {
        const int seconds = dureeIndicative(moteurParId(m_engine.toStdString()), m_ctx.contentType);
        return I18n::t("fondIA.enCours", {{QStringLiteral("secondes"), seconds}});
    }));
    layout->addWidget(m_status);

    m_fallbackNotice = makeLabel(body, "fondia-fallback");
    I18n::bindText(m_fallbackNotice, Tr("fondIA.avisSecondePasse"));
    layout->addWidget(m_fallbackNotice);

    m_errorBox = new QWidget(body);
    m_errorBox->setObjectName(QStringLiteral("fondia-error-box"));
    m_errorBox->setAttribute(Qt::WA_StyledBackground, true);
    auto* errorLayout = new QVBoxLayout(m_errorBox);
    errorLayout->setContentsMargins(12, 10, 12, 10);
    m_error = makeLabel(m_errorBox, "fondia-error");
    m_error->setAccessibleDescription(QStringLiteral("alert"));
    errorLayout->addWidget(m_error);
    m_recharge = new QPushButton(m_errorBox);
    m_recharge->setObjectName(QStringLiteral("fondia-recharge"));
    I18n::bindText(m_recharge, Tr("fondIA.recharger"));
    // Does nothing unless both a recharge link and a link opener are present.
    connect(m_recharge, &QPushButton::clicked, this, [this] {
        if (m_rechargeLink && m_ctx.ouvrirLien)
            m_ctx.ouvrirLien(*m_rechargeLink);
    });
    errorLayout->addWidget(m_recharge, 0, Qt::AlignLeft);
    layout->addWidget(m_errorBox);
}

void FondIADialog::refresh()
{
    for (QPushButton* card : std::as_const(m_engineCards)) {
        // Matched by the object-name suffix: with m_engine "gemini", the card named
        // "fondia-engine-gemini" is checked.
        const bool chosen = card->objectName().endsWith(m_engine);
        card->setChecked(chosen);
        card->setEnabled(!m_busy);
    }
    // Texts that quote the cost follow the chosen engine.
    I18n::bindText(m_costNotice, Tr::computed([this] {
        return QStringLiteral("•  ") +
            I18n::t("fondIA.avertissementCout", {{QStringLiteral("credits"), cost()}});
    }));
    I18n::bindText(m_generate, Tr::computed([this] {
        return I18n::t("fondIA.generer", {{QStringLiteral("credits"), cost()}});
    }));
    I18n::bindText(m_status, Tr::computed([this] {
        const int seconds = dureeIndicative(moteurParId(m_engine.toStdString()), m_ctx.contentType);
        return I18n::t("fondIA.enCours", {{QStringLiteral("secondes"), seconds}});
    }));

    // Shown only after a successful read; an unknown balance hides the label.
    m_balanceLabel->setVisible(m_balance.has_value());
    if (m_balance) {
        const double credits = *m_balance;
        I18n::bindText(m_balanceLabel, Tr::computed([credits] {
            return I18n::t("fondIA.solde", {{QStringLiteral("credits"), credits}});
        }));
    }
    // Needs a known balance below the cost: a balance of 3.5 against a cost of 4 shows it, while
    // an unknown balance never does.
    m_insufficient->setVisible(m_balance && *m_balance < cost());

    m_prompt->setEnabled(!m_busy);
    m_status->setVisible(m_busy);
    m_fallbackNotice->setVisible(m_fallback);
    // The message box shows exactly when an error key is set, and the label is rebound from that
    // key.
    m_errorBox->setVisible(!m_errorKey.isEmpty());
    if (!m_errorKey.isEmpty())
        I18n::bindText(m_error, Tr(m_errorKey));
    m_recharge->setVisible(m_rechargeLink.has_value());

    // In the fallback state, Cancel and Generate give way to Close alone.
    m_cancel->setVisible(!m_fallback);
    m_generate->setVisible(!m_fallback);
    m_close->setVisible(m_fallback);
    m_cancel->setEnabled(!m_busy);
    m_generate->setEnabled(!m_busy && !promptBlank());
    relayout();
}

bool FondIADialog::promptBlank() const
{
    // Trimmed first, so a prompt of only whitespace counts as blank.
    return m_prompt->toPlainText().trimmed().isEmpty();
}

void FondIADialog::chooseEngine(const QString& id)
{
    // The engine is locked while a generation runs.
    if (m_busy)
        return;
    // An unknown id leaves m_engine unchanged, but refresh still runs.
    for (const MoteurFondIA& m : MOTEURS_FOND_IA)
        if (latin1(m.id) == id)
            m_engine = id;
    refresh();
}

void FondIADialog::setPrompt(const QString& text)
{
    m_prompt->setPlainText(text);
}

void FondIADialog::readBalance()
{
    if (!m_ctx.lireSolde)
        return;
    // Handles both a synchronous throw from lireSolde and a failed future, leaving the balance
    // unknown.
    const auto broken = [this](const std::exception_ptr& error) {
        qWarning().noquote() << QStringLiteral("[fondIA] lecteur de solde en exception") << errorMessage(error);
        m_balance.reset();
        refresh();
    };
    QFuture<SoldeFondIA> future;
    try {
        future = m_ctx.lireSolde();
    } catch (...) {
        broken(std::current_exception());
        return;
    }
    whenSettled(
        future, this,
        [this](const SoldeFondIA& solde) {
            // A non-ok answer makes the balance unknown rather than zero, which hides both the
            // balance and the insufficient notice.
            m_balance = solde.ok ? std::optional<double>(solde.credits) : std::nullopt;
            refresh();
        },
        broken);
}

void FondIADialog::setRunning(bool running)
{
    // m_running gates generate and cancel; m_busy gates the widgets and the key filter.
    m_running = running;
    m_busy = running;
    setBusy(running);
    if (running)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    refresh();
}

void FondIADialog::generate()
{
    if (m_running || promptBlank())
        return;
    // Video content is refused before any state changes.
    if (m_ctx.contentType == ContentType::Video) {
        qWarning().noquote() << QStringLiteral("[fondIA] fenêtre ouverte sur un masque vidéo — génération refusée");
        return;
    }
    // Without a document or a generer, the click has no effect.
    if (!m_ctx.document || !m_ctx.generer)
        return;
    // The previous error and recharge link are cleared so that the next refresh hides the message
    // box.
    m_errorKey.clear();
    m_rechargeLink.reset();
    m_state = State::Running;
    setRunning(true);

    // Taken before the request so that finishGeneration can tell whether the document was replaced
    // while waiting.
    const std::uint64_t number = m_ctx.document->lireNumeroDocument();
    DemandeFondIA demande{m_ctx.document->currentTemplate(), m_ctx.contentType,
        &moteurParId(m_engine.toStdString()), m_prompt->toPlainText()};
    // A synchronous throw and a failed future both end as an E_SERVICE failure against the same
    // document number.
    const auto thrown = [this, number](const std::exception_ptr& error) {
        qWarning().noquote() << QStringLiteral("[fondIA] exception pendant la génération") << errorMessage(error);
        finishGeneration(ResultatFondIA::echec(QString::fromLatin1(E_SERVICE)), number);
    };
    QFuture<ResultatFondIA> future;
    try {
        future = m_ctx.generer(demande);
    } catch (...) {
        thrown(std::current_exception());
        return;
    }
    whenSettled(
        future, this, [this, number](const ResultatFondIA& r) { finishGeneration(r, number); }, thrown);
}

void FondIADialog::fail(const QString& code, const Tr& message)
{
    trackErrorHandled(QStringLiteral("fond_ia"), code);
    // Only the key is stored; refresh binds the label to it, so the message follows language
    // changes.
    m_errorKey = message.key();
    m_state = State::Failed;
    setRunning(false);
    // Focus returns to the prompt so the user can edit and retry.
    m_prompt->setFocus(Qt::OtherFocusReason);
}

void FondIADialog::finishGeneration(const ResultatFondIA& r, std::uint64_t documentNumber)
{
    // Re-read after every answer, success or failure, since the generation may have changed the
    // balance.
    readBalance();
    if (!r.ok) {
        // The recharge button gets a link only for an E_CREDITS failure that carries one.
        if (r.code == QLatin1String(E_CREDITS) && r.lienRecharge)
            m_rechargeLink = r.lienRecharge;
        // apresDebit picks its own message; otherwise the key is built from the code, so
        // "E_CREDITS" gives "fondIA.erreur.E_CREDITS".
        fail(r.code, r.apresDebit ? Tr("fondIA.erreur.apresDebit") : Tr("fondIA.erreur." + r.code));
        return;
    }
    // A missing document or a different number means another document is open, so the image is not
    // placed.
    if (!m_ctx.document || m_ctx.document->lireNumeroDocument() != documentNumber) {
        qWarning().noquote() << QStringLiteral("[fondIA] le document a changé pendant la génération — fond non posé");
        fail(QStringLiteral("E_DOCUMENT"), Tr("fondIA.erreur.documentChange"));
        return;
    }
    if (!m_ctx.document->poserFondIA(r.image, r.largeur, r.hauteur)) {
        // An image without pixels is refused by the document: nothing was placed.
        qWarning().noquote() << QStringLiteral("[fondIA] image refusée par le document — fond non posé");
        fail(QString::fromLatin1(E_IMAGE), Tr("fondIA.erreur.E_IMAGE"));
        return;
    }
    // Recorded only once the document has accepted the image.
    trackFondIaDone(m_engine, latin1(toString(m_ctx.contentType)));
    if (r.secondePasseEchouee) {
        // Uses the second pass's code, or E_SERVICE when that is empty, with "_PASSE2" appended.
        const QString code = (r.codeSecondePasse.isEmpty() ? QString::fromLatin1(E_SERVICE) : r.codeSecondePasse) +
            QStringLiteral("_PASSE2");
        qWarning().noquote() << QStringLiteral("[fondIA] fond posé en repli : ") + code;
        trackErrorHandled(QStringLiteral("fond_ia"), code);
        // The image is already placed; the dialog stays open with its notice and only Close shown.
        m_fallback = true;
        m_state = State::Fallback;
        setRunning(false);
        m_close->setFocus(Qt::OtherFocusReason);
        return;
    }
    // On full success, the running flag and key filter are cleared directly and the caller is
    // asked to close.
    m_running = false;
    qApp->removeEventFilter(this);
    if (m_ctx.onClose)
        m_ctx.onClose();
}

void FondIADialog::cancelRequested()
{
    // Cancel is ignored during a run, which keeps the dialog open.
    if (m_running)
        return;
    if (m_ctx.onClose)
        m_ctx.onClose();
}

bool FondIADialog::eventFilter(QObject* watched, QEvent* event)
{
    // The filter acts only while busy; every other event goes on to the ModalFrame filter.
    if (m_busy) {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Accepted: the shortcut map leaves the key alone.
            event->accept();
            return true;
        // Returning true consumes the event; since the filter sits on qApp, no widget in the
        // application receives it.
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
            return true;
        default:
            break;
        }
    }
    return ModalFrame::eventFilter(watched, event);
}

} // namespace vellumo

#include "moc_FondIADialog.cpp"
