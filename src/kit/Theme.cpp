/*
 * Builds and applies the dark or light look. The palette and font come from the built-in design
 * tokens, and the style sheet comes from every .qss resource with its tokens expanded, cached per
 * theme. Install objects set a global to one Theme, and the static functions act on that installed
 * theme. apply switches to Fusion, saves the application's look before its first change, and skips
 * restyling when the look already matches. When an Install ends, restoreLook puts the saved look
 * back.
 */
#include "kit/Theme.h"

#include "kit/DesignTokens.h"
#include "platform/LocalStorage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPalette>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>

namespace vellumo {

namespace {

// The comparison is exact and case-sensitive, so "Light", "sepia" and an empty string all become
// dark.
QString normalised(const QString& theme)
{
    return theme == QLatin1String(Theme::LIGHT) ? QString::fromLatin1(Theme::LIGHT) : QString::fromLatin1(Theme::DARK);
}

QPalette paletteFor(const QString& theme)
{
    const DesignTokens& t = DesignTokens::builtIn();
    // Each token missing from the theme falls back to the fixed colour given beside it.
    auto c = [&](const char* name, const QColor& fallback) {
        return t.color(theme, QString::fromLatin1(name)).value_or(fallback);
    };
    QPalette p;
    const QColor text = c("--text-primary", Qt::white);
    const QColor muted = c("--text-muted", Qt::gray);
    p.setColor(QPalette::Window, c("--bg-primary", Qt::black));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, c("--bg-input", Qt::black));
    p.setColor(QPalette::AlternateBase, c("--bg-secondary", Qt::black));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, c("--bg-card", Qt::black));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, c("--error", Qt::red));
    p.setColor(QPalette::Highlight, c("--accent-primary", Qt::blue));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, c("--bg-card", Qt::black));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, muted);
    p.setColor(QPalette::Link, c("--accent-secondary", Qt::blue));
    p.setColor(QPalette::Mid, c("--bg-hover", Qt::gray));
    p.setColor(QPalette::Dark, c("--bg-secondary", Qt::black));
    p.setColor(QPalette::Light, c("--bg-active", Qt::gray));
    // The disabled state of all three text roles uses the muted colour instead of the normal text
    // colour.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, muted);
    return p;
}

QFont fontFor(const QString& theme)
{
    const DesignTokens& t = DesignTokens::builtIn();
    QFont font = QApplication::font();
    // Quotes and blanks are stripped from each entry: `"Inter", 'Noto Sans', sans-serif` becomes
    // Inter, Noto Sans, sans-serif. Empty entries are dropped, and if none remain the application
    // font keeps its families.
    if (auto families = t.value(theme, QStringLiteral("--font-family"))) {
        QStringList names;
        for (QString name : families->split(QLatin1Char(','))) {
            name = name.trimmed().remove(QLatin1Char('"')).remove(QLatin1Char('\''));
            if (!name.isEmpty())
                names << name;
        }
        if (!names.isEmpty())
            font.setFamilies(names);
    }
    // The pixel size is 14 when the theme has no --font-size-md token.
    font.setPixelSize(t.pixels(theme, QStringLiteral("--font-size-md")).value_or(14));
    return font;
}

} // namespace

namespace {

// Read and written on the interface thread only.
Theme* g_installedTheme = nullptr;

} // namespace

Theme::Theme(LocalStorage& storage, QObject* parent)
    : QObject(parent)
    , m_storage(storage)
{
}

Theme::~Theme()
{
    // Clearing the global stops the static functions from reaching a destroyed theme.
    if (g_installedTheme == this)
        g_installedTheme = nullptr;
}

Theme::Install::Install(Theme& theme)
    : m_theme(theme)
    , m_previous(g_installedTheme)
{
    g_installedTheme = &theme;
}

Theme::Install::~Install()
{
    // The look is restored even if another theme was installed later. The global is only reset
    // while it still points here, so a later install is not overwritten.
    m_theme.restoreLook();
    if (g_installedTheme == &m_theme)
        g_installedTheme = m_previous;
}

Theme* Theme::installed()
{
    return g_installedTheme;
}

QMetaObject::Connection Theme::onChanged(QObject* context, std::function<void()> changed)
{
    // Without an installed theme, the returned connection is empty and `changed` is never called,
    // even after a theme is installed later.
    if (!g_installedTheme)
        return {};
    return connect(g_installedTheme, &Theme::themeChanged, context, [changed = std::move(changed)](const QString&) { changed(); });
}

void Theme::restoreLook()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!m_before || !app)
        return;
    // Clearing m_before makes a second restore do nothing and lets the next apply record the look
    // again.
    const Look before = *std::exchange(m_before, std::nullopt);
    app->setStyleSheet(before.styleSheet);
    QApplication::setPalette(before.palette);
    QApplication::setFont(before.font);
    app->setProperty("theme", before.themeProperty);
    m_fusionSet = false;
}

QString Theme::getTheme()
{
    if (!g_installedTheme)
        return QString::fromLatin1(DARK);
    // A missing key reads as an empty string, which normalises to dark.
    return normalised(g_installedTheme->m_storage.getItem(QString::fromLatin1(STORAGE_KEY)).value_or(QString()));
}

void Theme::applyTheme()
{
    if (g_installedTheme)
        g_installedTheme->apply(getTheme());
}

void Theme::setTheme(const QString& theme)
{
    if (!g_installedTheme)
        return;
    const QString t = normalised(theme);
    // The normalised value is what gets stored, so setTheme("sepia") stores and applies "dark".
    g_installedTheme->m_storage.setItem(QString::fromLatin1(STORAGE_KEY), t);
    g_installedTheme->apply(t);
    emit g_installedTheme->themeChosen(t);
}

QString Theme::current()
{
    return g_installedTheme ? g_installedTheme->m_current : QString::fromLatin1(DARK);
}

void Theme::apply(const QString& theme)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // Style sheets draw the same on every platform only over Fusion; the
    // native Windows style ignores parts of them.
    // Once a style sheet is set the application's style is the sheet's
    // wrapper around Fusion, whose name is not Fusion's.
    const bool fusion = (m_fusionSet && !app->styleSheet().isEmpty())
        || app->style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
    const QPalette palette = paletteFor(theme);
    const QFont font = fontFor(theme);
    const QString sheet = styleSheet(theme);
    // The start applies the theme twice; applying it again as it stands
    // would restyle every widget of the window for nothing.
    const bool applied = fusion && app->property("theme").toString() == theme && app->styleSheet() == sheet
        && QApplication::palette() == palette && QApplication::font() == font;
    if (!applied) {
        // Only the look before the first change is kept, so restoreLook returns to the look before
        // any theme was applied, not to an earlier theme.
        if (!m_before)
            m_before = Look{app->styleSheet(), QApplication::palette(), QApplication::font(), app->property("theme")};
        if (!fusion)
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(palette);
        QApplication::setFont(font);
        app->setStyleSheet(sheet);
        app->setProperty("theme", theme);
        m_fusionSet = true;
    }
    // The signal depends on m_current alone. The first apply("dark") therefore styles the
    // application but emits nothing, because m_current already starts as dark.
    const bool changed = m_current != theme;
    m_current = theme;
    if (changed)
        emit themeChanged(theme);
}

QStringList Theme::styleSources()
{
    const QDir dir(QStringLiteral(":/styles"));
    // The names come sorted, and base.qss is moved to the front: [a.qss, base.qss, z.qss] becomes
    // [base.qss, a.qss, z.qss].
    QStringList names = dir.entryList({QStringLiteral("*.qss")}, QDir::Files, QDir::Name);
    if (names.removeAll(QStringLiteral("base.qss")) > 0)
        names.prepend(QStringLiteral("base.qss"));
    QStringList sheets;
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        // Each sheet is prefixed with a comment naming its file. An unreadable file is skipped
        // with a warning and the rest are still joined.
        if (file.open(QIODevice::ReadOnly))
            sheets << QStringLiteral("/* %1 */\n").arg(name) + QString::fromUtf8(file.readAll());
        else
            qWarning().noquote() << "[theme] feuille de style illisible :" << file.fileName();
    }
    return sheets;
}

QString Theme::generate(const DesignTokens& tokens, const QString& theme, const QStringList& sheets, QStringList* unknown)
{
    QString out;
    for (const QString& sheet : sheets)
        out += tokens.expand(theme, sheet, unknown) + QLatin1Char('\n');
    return out;
}

QString Theme::styleSheet(const QString& theme)
{
    // Keyed by the normalised name and never cleared, so the sources and tokens are read once per
    // theme for the life of the program.
    static QHash<QString, QString> cache;
    const QString t = normalised(theme);
    auto it = cache.constFind(t);
    if (it != cache.cend())
        return *it;
    QStringList unknown;
    const QString sheet = generate(DesignTokens::builtIn(), t, styleSources(), &unknown);
    // Because the result is cached just below, unknown tokens are reported only once per theme.
    if (!unknown.isEmpty())
        qWarning().noquote() << "[theme] jetons inconnus dans les feuilles de style :" << unknown.join(QStringLiteral(", "));
    cache.insert(t, sheet);
    return sheet;
}

QColor Theme::color(const QString& token)
{
    // A token the current theme lacks gives an invalid QColor.
    return DesignTokens::builtIn().color(current(), token).value_or(QColor());
}

int Theme::pixels(const QString& token, int fallback)
{
    return DesignTokens::builtIn().pixels(current(), token).value_or(fallback);
}

} // namespace vellumo

#include "moc_Theme.cpp"
