#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>

namespace vellumo {

// What renders and the background painters tell the interface: a face drawn
// in a substitute, a background that could not be loaded. The page root
// connects these signals to the notices; nothing here knows of widgets.
class RenderNotices : public QObject
{
    Q_OBJECT

public:
    // The `motif` of fondUnavailable.
    static constexpr const char* MOTIF_CONNEXION = "connexion"; // the catalogue was unreachable
    static constexpr const char* MOTIF_AUTRE = "autre";         // wrong answer or unusable image
    // The `origine` of fondUnavailable.
    static constexpr const char* ORIGINE_RENDU = "rendu"; // an off-screen render
    static constexpr const char* ORIGINE_ECRAN = "ecran"; // the editor's stage

    explicit RenderNotices(QObject* parent = nullptr);

    // The program's hub, owned by the application object.
    static RenderNotices& instance();

signals:
    // A render that tolerates substitutes drew `family` in another face.
    void fontSubstituted(const QString& family);
    // The texture background `base` could not be loaded; see the constants.
    void fondUnavailable(const QString& base, const QString& motif, const QString& origine);
};

// Listeners, called in the order they were added, in `context`'s thread,
// until `context` is destroyed or the returned connection is disconnected.
QMetaObject::Connection onFontSubstituted(QObject* context, std::function<void(const QString& family)> listener);
QMetaObject::Connection onFondUnavailable(QObject* context,
    std::function<void(const QString& base, const QString& motif, const QString& origine)> listener);

} // namespace vellumo
