#pragma once

#include <QObject>
#include <QString>

namespace vellumo {

// Where renders and the catalogue report what the frame's notices tell the
// user. Emitting is safe from any thread: the notices receive the signals in
// the interface thread.
class NoticeSignals : public QObject
{
    Q_OBJECT
public:
    // The `motif` values of fondUnavailable.
    static constexpr const char* MOTIF_CONNEXION = "connexion"; // no answer from the network
    static constexpr const char* MOTIF_DROIT = "droit";         // the catalogue refused or gave no access
    static constexpr const char* MOTIF_AUTRE = "autre";
    // The `origine` values.
    static constexpr const char* ORIGINE_ECRAN = "ecran"; // the editor's canvas
    static constexpr const char* ORIGINE_RENDU = "rendu"; // an off-screen render

    // The program's hub, living in the interface thread.
    static NoticeSignals& instance();

    explicit NoticeSignals(QObject* parent = nullptr);

signals:
    // A render that tolerates substitutes drew `family` with another face.
    void fontSubstituted(const QString& family);
    // A patterned background (`base`) could not be loaded.
    void fondUnavailable(const QString& base, const QString& motif, const QString& origine);
};

} // namespace vellumo
