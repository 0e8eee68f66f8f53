#pragma once

// Making a layout's fonts ready before a render, and what a render does when
// one cannot be: stop ("exiger") or draw a substitute face and say so
// ("tolerer").
//
// Readiness asks the program's font set (FontLoading); every wait is bounded,
// so a font that never arrives ends in ErreurPoliceDuRendu, not in a render
// that never starts. The work runs in the thread of the RenderFonts object
// (the interface thread), whichever thread asks.

#include "fonts/FontLoading.h"

#include "core/Futures.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QVariantHash>

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumo {

class NoticeSignals;
struct Template;

enum class PolitiquePolices { Exiger, Tolerer };

std::string_view toString(PolitiquePolices politique); // "exiger", "tolerer"
std::optional<PolitiquePolices> politiquePolicesFromString(std::string_view text);

// The rendering contexts that name a policy: a thumbnail after a save, the
// share preview from the editor, masks sent to the live engine, the AI
// background's reference render, the editor's PNG export and the pipette.
inline constexpr std::array<std::string_view, 6> CONTEXTES_RENDU = {
    "miniatureApresSauvegarde", "apercuPartage", "publicationBorne", "fondIA", "exportPng", "pipette"};

// The policy of a named rendering context: every one tolerates a substitute.
// A render that names no context uses PolitiquePolices::Exiger.
PolitiquePolices politiquePolices(std::string_view contexte);

// The limit of each wait for a font.
inline constexpr int DELAI_POLICES_MS = 8000;
// The limit given to the preparation of a collection background before the
// caller goes on without it.
inline constexpr int DELAI_PREPARATION_FOND_MS = 20000;

// Turns a translation key and its values into the text of the current
// language, for the messages of render errors (made on any thread).
using RenderTextTranslator = std::function<QString(const QString& key, const QVariantHash& params)>;

// Makes `translator` the one render messages are written with while this
// object lives; its end puts back the one before. The page root holds the
// program's (over its translations); without any, messages are their keys.
class RenderTextTranslation
{
public:
    explicit RenderTextTranslation(RenderTextTranslator translator);
    ~RenderTextTranslation();
    RenderTextTranslation(const RenderTextTranslation&) = delete;
    RenderTextTranslation& operator=(const RenderTextTranslation&) = delete;

private:
    RenderTextTranslator m_previous;
};

// A font that could not be made ready: `famille` is the family, or empty when
// the font set as a whole did not finish loading in time.
class ErreurPoliceDuRendu : public std::exception
{
public:
    static constexpr const char* NAME = "ErreurPoliceDuRendu";
    static constexpr const char* CODE = "POLICE_INDISPONIBLE";

    explicit ErreurPoliceDuRendu(std::optional<QString> famille);

    const std::optional<QString>& famille() const { return m_famille; }
    QString code() const { return QString::fromLatin1(CODE); }
    // "renderFonts.notReady" without a family, else "renderFonts.unavailable".
    QString messageKey() const;
    QVariantHash messageParams() const; // {family}
    // The text callers show as it is, in the current language.
    QString message() const;
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    std::optional<QString> m_famille;
    std::string m_what;
};

// One distinct text style of a layout.
struct FontRequest
{
    QString famille; // the first family of fontFamily
    QString descriptor;    // style + " " + weight + " 40px " + fontFamily
    QString texte;   // the style's distinct non-empty contents, one a line; "Aa" without any

    bool operator==(const FontRequest&) const = default;
};

// One request per distinct style of the layout's text elements that have a
// fontFamily (hidden ones included), in order of first use.
std::vector<FontRequest> fontRequests(const Template& layout);

// The families never loaded nor waited for: the installed faces of the
// built-in list and the generic families (case ignored).
bool isSystemFontFamily(const QString& famille);

class RenderFonts : public QObject
{
    Q_OBJECT

public:
    struct Limits
    {
        int readinessMs = DELAI_POLICES_MS;
    };

    // `fonts` may be null: then nothing is ever waited for.
    RenderFonts(FontLoading* fonts, NoticeSignals& notices, QObject* parent = nullptr);

    void setLimits(Limits limits) { m_limits = limits; }
    Limits limits() const { return m_limits; }

    // The loading of the imported fonts: renders wait for it (bounded) before
    // giving up on a family, and call `retry` once when a family is still
    // missing. Failures of either are ignored. Replaces the previous ones.
    void registerFontImports(QFuture<void> imports, std::function<QFuture<void>()> retry = {});

    // Makes every non-system text font of the layout ready; fails with
    // ErreurPoliceDuRendu.
    QFuture<void> ensureFontsLoaded(const Template& layout);

    // The first step of every render. Under Tolerer a font that cannot be
    // made ready is logged and announced (fontSubstituted) and the render
    // goes on; under Exiger the failure is passed on.
    QFuture<void> prepareRenderFonts(const Template& layout, PolitiquePolices politique = PolitiquePolices::Exiger);

private:
    class Readiness;
    QFuture<void> onOwnThread(std::function<QFuture<void>()> start);
    QFuture<void> ensureOnOwnThread(const Template& layout);
    QFuture<void> prepareOnOwnThread(const Template& layout, PolitiquePolices politique);
    friend class Readiness;

    // A future takes one continuation, and several renders may wait on the
    // imports at once: each gets a future of its own.
    struct Imports;
    QFuture<void> importsSettled() const;

    FontLoading* m_fonts;
    NoticeSignals& m_notices;
    Limits m_limits;
    std::shared_ptr<Imports> m_imports;
    std::function<QFuture<void>()> m_retry;
    // This object's thread, from a render on a worker thread.
    ContextQueue m_ownThread;
};

} // namespace vellumo
