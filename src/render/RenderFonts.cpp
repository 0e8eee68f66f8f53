/*
 * Makes sure the fonts a template's text elements name are loaded before rendering, and reports
 * those that are not through a translatable error. fontRequests groups text elements into one
 * request per font descriptor, and each request outside the system fonts runs through a Readiness
 * chain. The chain loads the text, then a probe, then waits for the imports and a retry, and all
 * the requests' futures are joined before the font set itself is awaited. Work on these requests
 * moves onto the object's own thread first. prepareRenderFonts can, under Tolerer, turn a font
 * error into a warning and a notice instead of a failure.
 */
#include "render/RenderFonts.h"

#include "core/Timeouts.h"
#include "document/Template.h"
#include "fonts/BuiltinFonts.h"
#include "fonts/FontFaceSet.h"
#include "fonts/FontFamilyList.h"
#include "kit/NoticeSignals.h"
#include "core/Futures.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutex>
#include <QPointer>
#include <QPromise>
#include <QThread>

#include <memory>

namespace vellumo {

namespace {

// Sample text loaded when a request has no content of its own, and for the probe steps of each
// request.
const QString PROBE = QStringLiteral("Aa");

QMutex translatorMutex;
// A function-local static, always read or replaced while holding translatorMutex.
RenderTextTranslator& translatorSlot()
{
    static RenderTextTranslator translator;
    return translator;
}

QString translate(const QString& key, const QVariantHash& params)
{
    // The translator is copied under the lock and called after the lock is released, so the mutex
    // is not held while the translator runs. Without a translator, the key itself is returned.
    RenderTextTranslator translator;
    {
        QMutexLocker lock(&translatorMutex);
        translator = translatorSlot();
    }
    return translator ? translator(key, params) : key;
}

// `future`, whatever its outcome, as one that only succeeds.
QFuture<void> ignoringFailure(QFuture<void> future)
{
    return recoverFuture(std::move(future), [](const std::exception_ptr&) {});
}

// The exception is set before finish, so the future ends reporting the error.
template <typename T>
void failWith(QPromise<T>& promise, std::exception_ptr error)
{
    promise.setException(std::move(error));
    promise.finish();
}

} // namespace

std::string_view toString(PolitiquePolices politique)
{
    return politique == PolitiquePolices::Tolerer ? "tolerer" : "exiger";
}

// Accepts exactly the spellings toString produces and returns nullopt for anything else.
std::optional<PolitiquePolices> politiquePolicesFromString(std::string_view text)
{
    if (text == "exiger")
        return PolitiquePolices::Exiger;
    if (text == "tolerer")
        return PolitiquePolices::Tolerer;
    return std::nullopt;
}

// The context is ignored: every caller gets Tolerer.
PolitiquePolices politiquePolices(std::string_view /*contexte*/)
{
    return PolitiquePolices::Tolerer;
}

// Installs the translator for as long as this object lives and keeps the one it replaced; the
// destructor puts that back, so nested objects must end in reverse order.
RenderTextTranslation::RenderTextTranslation(RenderTextTranslator translator)
{
    QMutexLocker lock(&translatorMutex);
    m_previous = std::exchange(translatorSlot(), std::move(translator));
}

RenderTextTranslation::~RenderTextTranslation()
{
    QMutexLocker lock(&translatorMutex);
    translatorSlot() = std::move(m_previous);
}

// m_what is built from message() here, so it uses the translator installed when the error is
// created.
ErreurPoliceDuRendu::ErreurPoliceDuRendu(std::optional<QString> famille)
    : m_famille(std::move(famille))
    , m_what(message().toStdString())
{
}

QString ErreurPoliceDuRendu::messageKey() const
{
    // Without a family, the error means the font set as a whole was not ready.
    return m_famille ? QStringLiteral("renderFonts.unavailable") : QStringLiteral("renderFonts.notReady");
}

QVariantHash ErreurPoliceDuRendu::messageParams() const
{
    if (!m_famille)
        return {};
    return {{QStringLiteral("family"), *m_famille}};
}

QString ErreurPoliceDuRendu::message() const
{
    return translate(messageKey(), messageParams());
}

std::vector<FontRequest> fontRequests(const Template& layout)
{
    std::vector<FontRequest> requests;
    std::vector<QStringList> texts;
    for (const Element& element : layout.elements) {
        if (!element.is(ElementType::Text))
            continue;
        const auto fontFamily = element.string("fontFamily");
        if (!fontFamily || fontFamily->empty())
            continue;
        const QString family = QString::fromStdString(*fontFamily);
        const QString style = element.stringOr("fontStyle", "") == "italic" ? QStringLiteral("italic") : QStringLiteral("normal");
        const QString weight = element.stringOr("fontWeight", "") == "bold" ? QStringLiteral("bold") : QStringLiteral("normal");
        // Requests are told apart by this whole string, e.g. "normal bold 40px Lato". Style and
        // weight other than italic and bold count as normal.
        const QString descriptor = style + QLatin1Char(' ') + weight + QStringLiteral(" 40px ") + family;
        size_t i = 0;
        while (i < requests.size() && requests[i].descriptor != descriptor)
            ++i;
        if (i == requests.size()) {
            requests.push_back({firstFontFamily(family), descriptor, QString()});
            texts.emplace_back();
        }
        const QString content = QString::fromStdString(element.stringOr("content", ""));
        // Empty contents and repeated contents are skipped; each remaining text joins its request
        // once and is later joined with newlines.
        if (!content.isEmpty() && !texts[i].contains(content))
            texts[i].append(content);
    }
    for (size_t i = 0; i < requests.size(); ++i)
        requests[i].texte = texts[i].isEmpty() ? PROBE : texts[i].join(QLatin1Char('\n'));
    return requests;
}

// Generic families and builtin fonts that are not Google fonts count as system fonts, compared
// without regard to case.
bool isSystemFontFamily(const QString& famille)
{
    if (isGenericFontFamily(famille))
        return true;
    for (const BuiltinFont& font : BUILTIN_FONTS)
        if (!font.isGoogleFont
            && famille.compare(QString::fromUtf8(font.family.data(), qsizetype(font.family.size())), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The readiness of one font request: each step asks the font set again, and
// each wait is raced against the limit; a time-out or a failure of a load
// ends the request with ErreurPoliceDuRendu for its family.
class RenderFonts::Readiness : public std::enable_shared_from_this<Readiness>
{
public:
    Readiness(RenderFonts* owner, FontRequest request)
        : m_owner(owner)
        , m_request(std::move(request))
    {
        // The promise is started here, so start() can hand out a running future.
        m_promise.start();
    }

    QFuture<void> start()
    {
        QFuture<void> result = m_promise.future();
        // Each callback holds a shared_ptr to this object, which keeps it alive until the chain
        // settles; shared_from_this requires the object to be owned by a shared_ptr, as it is in
        // ensureOnOwnThread.
        load(m_request.texte, [self = shared_from_this()](int faces) {
            faces > 0 ? self->succeed() : self->probe();
        });
        return result;
    }

private:
    using Step = std::function<void(int)>;

    void probe()
    {
        load(PROBE, [self = shared_from_this()](int faces) {
            faces > 0 ? self->succeed() : self->afterImports();
        });
    }

    void afterImports()
    {
        // After the imports settle, one more probe is tried; if it finds nothing, the retry step
        // runs.
        wait(m_owner->importsSettled(), [self = shared_from_this()] { self->probeThenFinish([self] { self->afterRetry(); }); });
    }

    void afterRetry()
    {
        QFuture<void> retried = readyFuture();
        // Without a retry function, or when it throws, a ready future is awaited, so the final
        // probe runs at once.
        if (const auto& retry = m_owner->m_retry) {
            try {
                retried = ignoringFailure(retry());
            } catch (...) {
            }
        }
        wait(retried, [self = shared_from_this()] { self->probeThenFinish([self] { self->fail(); }); });
    }

    // Loads the probe; when a face answers, loads the text once more and is
    // ready whatever that answers; otherwise goes on with `otherwise`.
    void probeThenFinish(std::function<void()> otherwise)
    {
        load(PROBE, [self = shared_from_this(), otherwise](int faces) {
            // The answer to this second text load is ignored; only its settling matters.
            if (faces > 0)
                self->load(self->m_request.texte, [self](int) { self->succeed(); });
            else
                otherwise();
        });
    }

    void load(const QString& text, Step next)
    {
        QFuture<int> loading;
        try {
            // A throw from the font set fails the request straight away.
            loading = m_owner->m_fonts->load(m_request.descriptor, text);
        } catch (...) {
            fail();
            return;
        }
        // A time-out or any failure of the load fails the request; a success passes the face count
        // to the next step.
        whenSettled(withTimeout(loading, m_owner->m_limits.readinessMs, label()), m_owner,
            [next](int faces) { next(faces); }, [self = shared_from_this()](std::exception_ptr) { self->fail(); });
    }

    // Waits for `future`, whose failures were already dropped; only the
    // time limit ends the request.
    void wait(QFuture<void> future, std::function<void()> next)
    {
        // Any error other than a time-out continues to the next step as if the wait had succeeded.
        whenSettled(withTimeout(future, m_owner->m_limits.readinessMs, label()), m_owner, [next] { next(); },
            [self = shared_from_this(), next](std::exception_ptr error) {
                try {
                    std::rethrow_exception(error);
                } catch (const ErreurDelai&) {
                    self->fail();
                    return;
                } catch (...) {
                }
                next();
            });
    }

    QString label() const { return QStringLiteral("police ") + m_request.famille; }

    void succeed()
    {
        // Guards against settling twice, which could otherwise happen if more than one path in the
        // chain reaches an end.
        if (m_settled)
            return;
        m_settled = true;
        m_promise.finish();
    }

    void fail()
    {
        if (m_settled)
            return;
        m_settled = true;
        failWith(m_promise, std::make_exception_ptr(ErreurPoliceDuRendu(m_request.famille)));
    }

    RenderFonts* m_owner;
    FontRequest m_request;
    QPromise<void> m_promise;
    bool m_settled = false;
};

struct RenderFonts::Imports
{
    bool settled = false;
    QList<std::shared_ptr<QPromise<void>>> waiters;

    void settle()
    {
        settled = true;
        // The list is emptied before the waiters are finished, so each waiter is finished once.
        for (const auto& w : std::exchange(waiters, {}))
            w->finish();
    }
};

RenderFonts::RenderFonts(FontLoading* fonts, NoticeSignals& notices, QObject* parent)
    : QObject(parent)
    , m_fonts(fonts)
    , m_notices(notices)
    , m_imports(std::make_shared<Imports>())
    , m_ownThread(this)
{
    // Renders before the imported fonts start loading wait for nothing.
    m_imports->settled = true;
}

void RenderFonts::registerFontImports(QFuture<void> imports, std::function<QFuture<void>()> retry)
{
    // Each registration gets a fresh state, so importsSettled waits for the newest imports only;
    // waiters of an older state are still finished by that state's own handler.
    auto state = std::make_shared<Imports>();
    m_imports = state;
    m_retry = std::move(retry);
    // Success and failure both count as settled.
    whenSettled(imports, this, [state] { state->settle(); }, [state](std::exception_ptr) { state->settle(); });
}

QFuture<void> RenderFonts::importsSettled() const
{
    if (m_imports->settled)
        return readyFuture();
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    m_imports->waiters.append(waiter);
    return waiter->future();
}

QFuture<void> RenderFonts::onOwnThread(std::function<QFuture<void>()> start)
{
    // When already on this object's thread, the work starts directly.
    if (QThread::currentThread() == thread())
        return start();
    // Cancelled when this object goes before the call runs.
    return m_ownThread.call("polices du rendu", std::move(start));
}

QFuture<void> RenderFonts::ensureFontsLoaded(const Template& layout)
{
    // The layout is captured by value, so the copy outlives the caller's template if the work runs
    // later on another thread.
    return onOwnThread([this, layout] { return ensureOnOwnThread(layout); });
}

QFuture<void> RenderFonts::ensureOnOwnThread(const Template& layout)
{
    // Without a font loader there is nothing to wait for.
    if (!m_fonts)
        return readyFuture();

    struct All
    {
        QPromise<void> promise;
        int remaining = 0;
        bool settled = false;
    };
    auto all = std::make_shared<All>();
    all->promise.start();
    QFuture<void> result = all->promise.future();

    QPointer<RenderFonts> self(this);
    // Once every request is ready, the font set's own readiness is awaited within the same time
    // limit; a failure or a destroyed owner gives an error without a family.
    const auto waitForFontSet = [self, all] {
        if (!self) {
            failWith(all->promise, std::make_exception_ptr(ErreurPoliceDuRendu(std::nullopt)));
            return;
        }
        whenSettled(
            withTimeout(self->m_fonts->ready(), self->m_limits.readinessMs, QStringLiteral("chargement des polices")),
            self.data(), [all] { all->promise.finish(); },
            [all](std::exception_ptr) { failWith(all->promise, std::make_exception_ptr(ErreurPoliceDuRendu(std::nullopt))); });
    };

    std::vector<FontRequest> requests;
    for (FontRequest& request : fontRequests(layout))
        if (!isSystemFontFamily(request.famille))
            requests.push_back(std::move(request));
    if (requests.empty()) {
        waitForFontSet();
        return result;
    }

    all->remaining = int(requests.size());
    for (FontRequest& request : requests) {
        whenSettled(std::make_shared<Readiness>(this, std::move(request))->start(), this,
            [all, waitForFontSet] {
                // Each success counts down; the last one, e.g. the third of three, starts the
                // font-set wait. Results arriving after settling are ignored.
                if (all->settled || --all->remaining > 0)
                    return;
                all->settled = true;
                waitForFontSet();
            },
            [all](std::exception_ptr error) {
                if (all->settled)
                    return;
                // The first failure decides the result, and later results are dropped.
                all->settled = true;
                failWith(all->promise, error);
            });
    }
    return result;
}

QFuture<void> RenderFonts::prepareRenderFonts(const Template& layout, PolitiquePolices politique)
{
    return onOwnThread([this, layout, politique] { return prepareOnOwnThread(layout, politique); });
}

QFuture<void> RenderFonts::prepareOnOwnThread(const Template& layout, PolitiquePolices politique)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> result = promise->future();
    QPointer<RenderFonts> self(this);
    whenSettled(ensureOnOwnThread(layout), this, [promise] { promise->finish(); },
        [promise, politique, self](std::exception_ptr error) {
            // Only ErreurPoliceDuRendu under Tolerer is forgiven; other errors, and every error
            // under Exiger, fail the promise.
            if (politique == PolitiquePolices::Tolerer) {
                try {
                    std::rethrow_exception(error);
                } catch (const ErreurPoliceDuRendu& e) {
                    const QString family = e.famille().value_or(QStringLiteral("(chargement inachevé)"));
                    qWarning().noquote() << "[rendu] POLICE_INDISPONIBLE" << family;
                    // The notice is sent only when the family is known and this object still
                    // exists.
                    if (e.famille() && self)
                        emit self->m_notices.fontSubstituted(*e.famille());
                    promise->finish();
                    return;
                } catch (...) {
                }
            }
            failWith(*promise, error);
        });
    return result;
}

} // namespace vellumo

#include "moc_RenderFonts.cpp"
