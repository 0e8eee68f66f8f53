#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vellumo {

// The files compiled into the program with Qt's resource system (templates,
// sample photos, translations, style sheet, icons), read by their path under
// the resource root. Qt keeps them compressed and hands them back whole.
class EmbeddedResources
{
public:
    EmbeddedResources() = default;
    explicit EmbeddedResources(QString root);

    const QString& root() const { return m_root; }

    // `path` is relative to the root ("i18n/fr/frame.json"; a leading "/"
    // is accepted). Paths that climb out of the root are refused.
    bool contains(const QString& path) const;
    std::optional<QByteArray> read(const QString& path) const;

private:
    std::optional<QString> resolve(const QString& path) const;

    QString m_root = QStringLiteral(":/");
};

} // namespace vellumo
