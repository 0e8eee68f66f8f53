#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vellumo {

// The folders a path entry of the capability set may start from.
struct ScopeVariables
{
    QString home;     // $HOME
    QString document; // $DOCUMENT
    QString appData;  // $APPDATA
    QString desktop;  // $DESKTOP
    QString download; // $DOWNLOAD
    QString picture;  // $PICTURE
    QString temp;     // $TEMP

    // The folder of `name` ("HOME", "APPDATA", …), or nothing for an unknown
    // or unset variable.
    std::optional<QString> value(const QString& name) const;
};

// How paths are spelt: Windows takes both separators, drive letters and
// UNC shares, and compares without case.
enum class PathStyle { Posix, Windows };
PathStyle nativePathStyle();

// The lexical normal form of an absolute path: one separator "/", no empty or
// "." segment, every ".." applied (never above the root). The file system is
// not consulted. Nothing for a relative path, an empty path or one with NUL.
std::optional<QString> normaliseAbsolutePath(const QString& path, PathStyle style = nativePathStyle());

// One path entry: a folder alone, its content at any depth ("…/**"), or both.
class PathPattern
{
public:
    // An entry of the capability set ("$APPDATA/**", "$HOME"). Nothing when
    // the variable is unknown or the result is not absolute.
    static std::optional<PathPattern> resolve(
        const QString& text, const ScopeVariables& variables, PathStyle style = nativePathStyle());
    // Exactly this file.
    static std::optional<PathPattern> file(const QString& path, PathStyle style = nativePathStyle());
    // This folder and everything below it.
    static std::optional<PathPattern> folder(const QString& path, PathStyle style = nativePathStyle());

    // `normalised` must come from normaliseAbsolutePath with the same style.
    bool matches(const QString& normalised) const;

    const QString& base() const { return m_base; }
    bool matchesBase() const { return m_matchesBase; }
    bool matchesContent() const { return m_matchesContent; }

private:
    QString m_base;
    bool m_matchesBase = false;
    bool m_matchesContent = false;
    PathStyle m_style = PathStyle::Posix;
};

// Allowed and denied path entries; a denied entry wins.
class PathScope
{
public:
    PathScope() = default;
    PathScope(const QStringList& allow, const QStringList& deny, const ScopeVariables& variables,
        PathStyle style = nativePathStyle());

    void allow(PathPattern pattern) { m_allow.push_back(std::move(pattern)); }
    void deny(PathPattern pattern) { m_deny.push_back(std::move(pattern)); }

    // Normalises `path` first, so that "$APPDATA/../../etc/x" is judged as "/etc/x".
    bool allows(const QString& path) const;
    bool allowsNormalised(const QString& normalised) const;

    PathStyle style() const { return m_style; }

private:
    std::vector<PathPattern> m_allow;
    std::vector<PathPattern> m_deny;
    bool m_denyEverything = false;
    PathStyle m_style = nativePathStyle();
};

} // namespace vellumo
