/*
 * Decides whether a file path falls inside a set of allowed and denied entries, working on text
 * only. normaliseAbsolutePath brings every path to one lexical form. PathPattern::resolve turns a
 * capability entry into that form, expanding a leading "$VARIABLE" from ScopeVariables, and
 * matches compares already normalised paths against it. PathScope resolves its allow and deny
 * lists once, at construction. allows then normalises each query with the same PathStyle and tests
 * deny entries ahead of allow entries.
 */
#include "config/PathScope.h"

namespace vellumo {

namespace {

Qt::CaseSensitivity caseOf(PathStyle style)
{
    // Windows paths compare without case, so "C:/Users" and "c:/users" are one path; Posix paths
    // compare exactly.
    return style == PathStyle::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

bool isDriveRoot(const QString& s)
{
    // The separator after the colon is required, so a bare "C:" or a drive-relative "C:x" is not a
    // drive root. Only ASCII letters count as drive letters.
    return s.size() >= 3 && s.at(0).isLetter() && s.at(0).unicode() < 128 && s.at(1) == QLatin1Char(':')
        && s.at(2) == QLatin1Char('/');
}

} // namespace

std::optional<QString> ScopeVariables::value(const QString& name) const
{
    const QString* v = nullptr;
    if (name == QLatin1String("HOME"))
        v = &home;
    else if (name == QLatin1String("DOCUMENT"))
        v = &document;
    else if (name == QLatin1String("APPDATA"))
        v = &appData;
    else if (name == QLatin1String("DESKTOP"))
        v = &desktop;
    else if (name == QLatin1String("DOWNLOAD"))
        v = &download;
    else if (name == QLatin1String("PICTURE"))
        v = &picture;
    else if (name == QLatin1String("TEMP"))
        v = &temp;
    // An unset folder counts as unknown; otherwise "$HOME/x" with an empty home would resolve to
    // "/x" at the file system root.
    if (!v || v->isEmpty())
        return std::nullopt;
    return *v;
}

PathStyle nativePathStyle()
{
#ifdef Q_OS_WIN
    return PathStyle::Windows;
#else
    return PathStyle::Posix;
#endif
}

std::optional<QString> normaliseAbsolutePath(const QString& input, PathStyle style)
{
    if (input.isEmpty() || input.contains(QChar(u'\0')))
        return std::nullopt;
    QString path = input;
    if (style == PathStyle::Windows)
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));

    // Split the root ("/", "C:/" or "//server/share/") from the segments.
    QString root;
    QString rest;
    if (style == PathStyle::Windows) {
        if (isDriveRoot(path)) {
            // The drive letter is upper-cased so "c:" and "C:" normalise alike: "c:\Users\..\x"
            // becomes "C:/x".
            root = path.left(2).toUpper() + QLatin1Char('/');
            rest = path.mid(3);
        } else if (path.startsWith(QLatin1String("//"))) {
            const QStringList parts = path.mid(2).split(QLatin1Char('/'));
            // parts[0] is the server and parts[1] the share. Both must be real names, so
            // "//server" alone or "//./x" yields nothing.
            if (parts.size() < 2 || parts[0].isEmpty() || parts[1].isEmpty() || parts[0] == QLatin1String(".")
                || parts[0] == QLatin1String("..") || parts[1] == QLatin1String(".")
                || parts[1] == QLatin1String(".."))
                return std::nullopt;
            root = QLatin1String("//") + parts[0] + QLatin1Char('/') + parts[1] + QLatin1Char('/');
            rest = parts.mid(2).join(QLatin1Char('/'));
        } else {
            return std::nullopt;
        }
    } else {
        if (!path.startsWith(QLatin1Char('/')))
            return std::nullopt;
        root = QStringLiteral("/");
        rest = path.mid(1);
    }

    QStringList kept;
    // Doubled separators give empty segments, which are dropped. A ".." pops the last kept segment
    // and is ignored at the root, so "/a/./b/../c//d" gives "/a/c/d" and "/../etc" gives "/etc".
    for (const QString& seg : rest.split(QLatin1Char('/'))) {
        if (seg.isEmpty() || seg == QLatin1String("."))
            continue;
        if (seg == QLatin1String("..")) {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(seg);
    }
    // A root keeps its final separator ("/", "C:/"); other paths have none.
    return root + kept.join(QLatin1Char('/'));
}

std::optional<PathPattern> PathPattern::resolve(const QString& text, const ScopeVariables& variables, PathStyle style)
{
    QString body = text;
    bool content = false;
    if (body.endsWith(QLatin1String("/**"))) {
        body.chop(3);
        content = true;
    }
    if (body.contains(QLatin1Char('*')))
        return std::nullopt;
    if (body.startsWith(QLatin1Char('$'))) {
        const int slash = body.indexOf(QLatin1Char('/'));
        // For "$HOME/docs" the slash is at 5, so the name is "HOME" and "/docs" is appended to the
        // home folder. Without a slash, the whole text after "$" is the name.
        const QString name = body.mid(1, slash < 0 ? -1 : slash - 1);
        const auto folder = variables.value(name);
        if (!folder)
            return std::nullopt;
        body = *folder + (slash < 0 ? QString() : body.mid(slash));
    }
    const auto base = normaliseAbsolutePath(body, style);
    if (!base)
        return std::nullopt;
    PathPattern p;
    p.m_base = *base;
    p.m_matchesBase = !content;
    p.m_matchesContent = content;
    p.m_style = style;
    return p;
}

std::optional<PathPattern> PathPattern::file(const QString& path, PathStyle style)
{
    const auto base = normaliseAbsolutePath(path, style);
    if (!base)
        return std::nullopt;
    PathPattern p;
    p.m_base = *base;
    p.m_matchesBase = true;
    p.m_style = style;
    return p;
}

std::optional<PathPattern> PathPattern::folder(const QString& path, PathStyle style)
{
    auto p = file(path, style);
    if (p)
        p->m_matchesContent = true;
    return p;
}

bool PathPattern::matches(const QString& normalised) const
{
    const Qt::CaseSensitivity cs = caseOf(m_style);
    if (normalised.compare(m_base, cs) == 0)
        return m_matchesBase;
    if (!m_matchesContent)
        return false;
    // A root ("/", "C:/") already ends with its separator.
    const QString prefix = m_base.endsWith(QLatin1Char('/')) ? m_base : m_base + QLatin1Char('/');
    // Content matches need the separator after the base, so a base "/home/u" covers "/home/u/x"
    // but not "/home/u2".
    return normalised.size() > prefix.size() && normalised.startsWith(prefix, cs);
}

PathScope::PathScope(const QStringList& allow, const QStringList& deny, const ScopeVariables& variables, PathStyle style)
    : m_style(style)
{
    // Allow entries that cannot be resolved are dropped, which can only narrow the scope.
    for (const QString& text : allow)
        if (auto p = PathPattern::resolve(text, variables, style))
            m_allow.push_back(std::move(*p));
    for (const QString& text : deny) {
        if (auto p = PathPattern::resolve(text, variables, style))
            m_deny.push_back(std::move(*p));
        else
            m_denyEverything = true; // a denial we cannot place must not widen the scope
    }
}

bool PathScope::allows(const QString& path) const
{
    const auto normalised = normaliseAbsolutePath(path, m_style);
    // A relative or empty path, or one holding NUL, is never allowed.
    return normalised && allowsNormalised(*normalised);
}

bool PathScope::allowsNormalised(const QString& normalised) const
{
    // Deny entries are checked before allow entries. With no matching allow entry the answer is
    // no, so an empty scope allows nothing.
    if (m_denyEverything)
        return false;
    for (const PathPattern& p : m_deny)
        if (p.matches(normalised))
            return false;
    for (const PathPattern& p : m_allow)
        if (p.matches(normalised))
            return true;
    return false;
}

} // namespace vellumo
