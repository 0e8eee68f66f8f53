/*
 * Loads translated texts from JSON files under a resource root, one folder per language, and
 * serves them by dotted key. One instance is made current through an Install guard that sets an
 * atomic pointer. The static helpers t, currentLanguage and onLanguageChanged go through that
 * pointer and fall back when it is null. Texts are loaded per language on first use into m_texts,
 * under m_mutex. A lookup walks the language, then its base, then the fallback language, trying
 * plural keys when a count is given. The bind helpers attach bindings that reapply a widget's text
 * on every language change.
 */
#include "kit/I18n.h"

#include "core/Json.h"
#include "platform/LocalStorage.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QTextDocument>
#include <QWidget>

#include <atomic>
#include <cmath>

namespace vellumo {

namespace {

// The current instance, shared across threads; null while no Install guard exists.
std::atomic<I18n*> g_installed{nullptr};

bool isSupported(const QString& base)
{
    for (const auto& l : I18n::LANGUAGES)
        if (base == QLatin1String(l.code))
            return true;
    return false;
}

QString baseOf(const QString& code)
{
    // The part before the first dash, lowercased: pt-BR gives pt.
    return code.section(QLatin1Char('-'), 0, 0).toLower();
}

void flatten(const Json& node, const QString& prefix, QHash<QString, QString>& out, const QString& file)
{
    for (auto it = node.begin(); it != node.end(); ++it) {
        // Nested objects become dotted keys: an object menu holding a string open yields
        // menu.open.
        const QString path = prefix.isEmpty() ? QString::fromStdString(it.key())
                                              : prefix + QLatin1Char('.') + QString::fromStdString(it.key());
        if (it->is_object()) {
            flatten(*it, path, out, file);
        } else if (it->is_string()) {
            // Within one language the first definition wins. Files load in name order, so an
            // earlier file beats a later one.
            if (out.contains(path)) {
                qWarning().noquote() << "[i18n] texte défini deux fois :" << path << "(" + file + ")";
                continue;
            }
            out.insert(path, QString::fromStdString(it->get<std::string>()));
        } else {
            qWarning().noquote() << "[i18n] valeur ignorée, ce n'est pas un texte :" << path << "(" + file + ")";
        }
    }
}

// Re-applies one text of a widget when the language changes; a child of the
// widget, so it ends with it.
class TextBinding : public QObject
{
public:
    TextBinding(QObject* owner, std::function<void()> apply)
        : QObject(owner)
        , m_apply(std::move(apply))
    {
        // this is the connection's context, so the connection ends with the binding, and the
        // binding ends with its owner. The text is applied once right away.
        I18n::onLanguageChanged(this, [this] { m_apply(); });
        m_apply();
    }

    void replace(std::function<void()> apply)
    {
        m_apply = std::move(apply);
        m_apply();
    }

private:
    std::function<void()> m_apply;
};

void bindRole(QObject* owner, const char* role, std::function<void()> apply)
{
    // Found by object name, so each owner has one binding per role. Binding the same role again
    // replaces the earlier binding rather than adding a second one that also fires.
    const QString name = QStringLiteral("i18n-binding:") + QLatin1String(role);
    for (QObject* child : owner->children()) {
        if (child->objectName() == name) {
            if (auto* existing = dynamic_cast<TextBinding*>(child)) {
                existing->replace(std::move(apply));
                return;
            }
        }
    }
    auto* binding = new TextBinding(owner, std::move(apply));
    binding->setObjectName(name);
}

} // namespace

I18n::I18n(QString resourceRoot, LocalStorage& storage, QObject* parent)
    : QObject(parent)
    , m_root(std::move(resourceRoot))
    , m_storage(storage)
{
}

I18n::Install::Install(I18n& i18n)
    : m_i18n(i18n)
    , m_previous(g_installed.exchange(&i18n))
{
}

I18n::Install::~Install()
{
    I18n* expected = &m_i18n;
    // Restores the previous instance only if this one is still installed; if another was installed
    // since, it is left in place.
    g_installed.compare_exchange_strong(expected, m_previous);
}

I18n* I18n::installed()
{
    return g_installed.load();
}

QString I18n::t(const QString& key, const TrParams& params)
{
    if (const I18n* i18n = g_installed.load())
        return i18n->translate(key, params);
    // With no instance installed, the key itself is returned.
    return key;
}

QString I18n::currentLanguage()
{
    if (const I18n* i18n = g_installed.load())
        return i18n->language();
    return QString::fromLatin1(FALLBACK_LANGUAGE);
}

QLocale I18n::currentLocale()
{
    return QLocale(currentLanguage());
}

QMetaObject::Connection I18n::onLanguageChanged(QObject* context, std::function<void()> changed)
{
    I18n* i18n = g_installed.load();
    // With no instance installed, an empty connection is returned and changed is never called.
    if (!i18n)
        return {};
    // The new code is dropped; callers read what they need themselves.
    return connect(i18n, &I18n::languageChanged, context, [changed = std::move(changed)](const QString&) { changed(); });
}

QString I18n::language() const
{
    QMutexLocker lock(&m_mutex);
    return m_language;
}

void I18n::changeLanguage(const QString& code)
{
    const QString lang = code.trimmed();
    // Blank codes are ignored. Any other code is accepted as is, even one with no texts; its
    // lookups then fall through to the fallback language.
    if (lang.isEmpty())
        return;
    bool changed = false;
    {
        QMutexLocker lock(&m_mutex);
        changed = m_language != lang;
        m_language = lang;
        // Preloads the new language's texts while the lock is held.
        textsLocked(lang);
    }
    // Stored even when the language is unchanged. The signal is emitted only after the lock is
    // released.
    m_storage.setItem(QString::fromLatin1(STORAGE_KEY), lang);
    if (changed)
        emit languageChanged(lang);
}

void I18n::detectLanguage()
{
    const QStringList ui = QLocale::system().uiLanguages();
    // The first UI language, else the locale name. The stored choice is still tried before either.
    const QString system = ui.isEmpty() ? QLocale::system().name() : ui.first();
    changeLanguage(detect(storedLanguage(), system));
}

std::optional<QString> I18n::storedLanguage() const
{
    return m_storage.getItem(QString::fromLatin1(STORAGE_KEY));
}

QString I18n::detect(const std::optional<QString>& stored, const QString& systemLocaleName)
{
    // The stored choice first, then the system one; the first whose base language is supported
    // wins. Example: de_AT.UTF-8 becomes de-AT, kept only if de is supported; an @ suffix is cut
    // the same way.
    for (const QString& candidate : {stored.value_or(QString()).trimmed(), systemLocaleName.trimmed()}) {
        if (candidate.isEmpty())
            continue;
        QString code = candidate;
        code.replace(QLatin1Char('_'), QLatin1Char('-'));
        code = code.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
        const QString base = baseOf(code);
        if (!isSupported(base))
            continue;
        // Everything after the first dash counts as the region, so zh-Hant-TW keeps Hant-TW.
        const QString region = code.section(QLatin1Char('-'), 1);
        return region.isEmpty() ? base : base + QLatin1Char('-') + region;
    }
    return QString::fromLatin1(FALLBACK_LANGUAGE);
}

bool I18n::takesOne(const QString& language, double count)
{
    if (std::isnan(count))
        return false;
    const QString base = baseOf(language);
    // French and Portuguese use the singular below 2, so 0 and 1.5 take _one. Other languages take
    // it only for exactly 1, so 0 takes _other.
    if (base == QLatin1String("fr") || base == QLatin1String("pt"))
        return std::fabs(count) < 2;
    return count == 1;
}

QString I18n::interpolate(const QString& text, const TrParams& params)
{
    if (params.isEmpty() || !text.contains(QLatin1String("{{")))
        return text;
    // Matches {{ name }}, with optional spaces. A name missing from params is left as written, so
    // the missing parameter shows in the text.
    static const QRegularExpression placeholder(QStringLiteral(R"(\{\{\s*([^{}\s]+)\s*\}\})"));
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    auto it = placeholder.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        const QString name = m.captured(1);
        if (params.contains(name))
            out += params.value(name).toString();
        else
            out += m.captured(0);
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

QStringList I18n::chain(const QString& language) const
{
    // Example: pt-BR gives pt-BR, then pt, then the fallback language unless it is already in the
    // list.
    QStringList codes{language};
    const QString base = baseOf(language);
    if (base != language)
        codes << base;
    if (!codes.contains(QLatin1String(FALLBACK_LANGUAGE)))
        codes << QString::fromLatin1(FALLBACK_LANGUAGE);
    return codes;
}

std::optional<QString> I18n::lookupLocked(const QString& key, const TrParams& params) const
{
    std::optional<double> count;
    // A count parameter selects a plural form only if it converts to a number.
    if (auto it = params.constFind(QStringLiteral("count")); it != params.cend()) {
        bool ok = false;
        const double n = it->toDouble(&ok);
        if (ok)
            count = n;
    }
    for (const QString& code : chain(m_language)) {
        const TextMap& texts = textsLocked(code);
        if (count) {
            // Within each language the plural key is tried before the plain key. A language
            // earlier in the chain wins over any form in a later one.
            const QString plural = key + (takesOne(code, *count) ? QLatin1String("_one") : QLatin1String("_other"));
            if (auto it = texts.constFind(plural); it != texts.cend())
                return interpolate(*it, params);
        }
        if (auto it = texts.constFind(key); it != texts.cend())
            return interpolate(*it, params);
    }
    return std::nullopt;
}

QString I18n::translate(const QString& key, const TrParams& params) const
{
    QMutexLocker lock(&m_mutex);
    if (auto text = lookupLocked(key, params))
        return *text;
    // Each missing key warns once per instance, and the key itself is returned for display.
    if (!m_warned.contains(key)) {
        m_warned.insert(key);
        qWarning().noquote() << "[i18n] texte manquant :" << key << "(" + m_language + ")";
    }
    return key;
}

bool I18n::hasKey(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    for (const QString& code : chain(m_language)) {
        const TextMap& texts = textsLocked(code);
        // A key that exists only in plural forms still counts as present.
        if (texts.contains(key) || texts.contains(key + QLatin1String("_one")) || texts.contains(key + QLatin1String("_other")))
            return true;
    }
    return false;
}

QStringList I18n::keys(const QString& language) const
{
    QMutexLocker lock(&m_mutex);
    QStringList out = textsLocked(language).keys();
    out.sort();
    return out;
}

QStringList I18n::availableLanguages() const
{
    // The languages are the root's subfolders, sorted by name; nothing checks that they hold any
    // texts.
    return QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

std::optional<QString> I18n::rawText(const QString& language, const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    const TextMap& texts = textsLocked(language);
    if (auto it = texts.constFind(key); it != texts.cend())
        return *it;
    return std::nullopt;
}

const I18n::TextMap& I18n::textsLocked(const QString& language) const
{
    // Loaded once per code and then cached, including an empty map for a folder that does not
    // exist. Callers must already hold m_mutex.
    auto it = m_texts.find(language);
    if (it == m_texts.end())
        it = m_texts.insert(language, load(language));
    return *it;
}

I18n::TextMap I18n::load(const QString& language) const
{
    TextMap texts;
    const QDir dir(m_root + QLatin1Char('/') + language);
    if (!dir.exists())
        return texts;
    // Files load in name order. A file that cannot be opened, or is not a JSON object, is skipped
    // with a warning and the others still load.
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning().noquote() << "[i18n] ressource illisible :" << path;
            continue;
        }
        const QByteArray bytes = file.readAll();
        // A non-throwing parse: a malformed file gives a discarded value instead of an exception.
        Json tree = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (tree.is_discarded() || !tree.is_object()) {
            qWarning().noquote() << "[i18n] ressource illisible :" << path;
            continue;
        }
        flatten(tree, QString(), texts, language + QLatin1Char('/') + name);
    }
    return texts;
}

QString I18n::buttonText(const QString& text)
{
    QString out = text;
    // A single & in a button label marks a mnemonic and is not shown; doubling it shows the
    // character.
    out.replace(QLatin1Char('&'), QLatin1String("&&"));
    return out;
}

void I18n::bindText(QLabel* label, Tr text)
{
    // Plain text, so a translation containing < is never read as markup.
    label->setTextFormat(Qt::PlainText);
    bindRole(label, "text", [label, text = std::move(text)] { label->setText(text.text()); });
}

void I18n::bindText(QAbstractButton* button, Tr text)
{
    bindRole(button, "text", [button, text = std::move(text)] { button->setText(buttonText(text.text())); });
}

void I18n::bindPlaceholder(QLineEdit* edit, Tr text)
{
    bindRole(edit, "placeholder", [edit, text = std::move(text)] { edit->setPlaceholderText(text.text()); });
}

void I18n::bindToolTip(QWidget* widget, Tr text)
{
    bindRole(widget, "toolTip", [widget, text = std::move(text)] {
        // A tool tip reads its text as markup when it looks like markup.
        const QString t = text.text();
        // Text that looks like markup is escaped and wrapped, so a tool tip shows it literally.
        widget->setToolTip(Qt::mightBeRichText(t) ? QStringLiteral("<qt>") + t.toHtmlEscaped() + QStringLiteral("</qt>") : t);
    });
}

void I18n::bindAccessibleName(QWidget* widget, Tr text)
{
    bindRole(widget, "accessibleName", [widget, text = std::move(text)] { widget->setAccessibleName(text.text()); });
}

void I18n::bindWindowTitle(QWidget* widget, Tr text)
{
    bindRole(widget, "windowTitle", [widget, text = std::move(text)] { widget->setWindowTitle(text.text()); });
}

QObject* I18n::bind(QObject* owner, std::function<void()> apply)
{
    // Unlike the role helpers, each call adds a new binding, and earlier ones on the same owner
    // keep firing.
    return new TextBinding(owner, std::move(apply));
}

} // namespace vellumo

#include "moc_I18n.cpp"
