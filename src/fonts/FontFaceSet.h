#pragma once

#include "fonts/FontLoading.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <memory>

namespace vellumo {

// The faces the program adds to Qt's font database (the built-in Google
// families, imported files) under the CSS family a layout names them by, and
// the loads still running. A family is ready when Qt can draw it in its own
// face: added here, or installed on the system.
//
// Lives in the interface thread; call it there.
class FontFaceSet : public QObject, public FontLoading
{
    Q_OBJECT

public:
    explicit FontFaceSet(QObject* parent = nullptr);
    ~FontFaceSet() override;

    // Adds the font file `data` under the CSS family `family`; when the file
    // names its family otherwise, `family` becomes a substitute for that
    // name. False when Qt cannot read the file.
    bool addFace(const QString& family, const QByteArray& data);
    // Removes every face added under `family`.
    void removeFamily(const QString& family);

    // Added here or installed (case ignored).
    bool hasFamily(const QString& family) const;
    // Added here.
    bool hasAddedFamily(const QString& family) const;
    // The Qt families to draw a CSS family list with (QFont::setFamilies):
    // added faces by the names Qt knows them by, missing Windows faces by
    // their Liberation twins, generic families by the system's face of that
    // kind, any other family as written.
    QStringList qtFamilies(const QString& fontFamily) const;

    // A load of `family` starts or ends; load() and ready() wait for it.
    // Calls pair up; a family may be loading several times at once.
    void beginLoading(const QString& family);
    void endLoading(const QString& family);
    bool isLoading(const QString& family) const;

    QFuture<int> load(const QString& shorthand, const QString& text) override;
    QFuture<void> ready() override;

signals:
    void facesChanged();

private:
    struct Face
    {
        QString family;
        QList<int> fontIds;
        QStringList qtFamilies;
    };
    using Waiter = std::shared_ptr<QPromise<void>>;

    QFuture<void> whenLoaded(const QString& family);
    int countFaces(const QString& fontFamily) const;

    QHash<QString, Face> m_faces;              // by lower-case family
    QHash<QString, int> m_loading;             // by lower-case family
    QHash<QString, QList<Waiter>> m_waiters;   // by lower-case family
    QList<Waiter> m_readyWaiters;
};

} // namespace vellumo
