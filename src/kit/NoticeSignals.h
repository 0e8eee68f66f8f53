#pragma once

// The one hub through which renders, background painters and the catalogue
// report what the frame's notices tell the user: a face drawn in a
// substitute, a background that could not be loaded. QtCore only, so the
// renderer reports into it without knowing of widgets and the notices hear
// it without glue.

#include <QObject>
#include <QString>

namespace vellumo {

// Emitting is safe from any thread: listeners receive the signals in their
// own thread. The page root owns the program's hub and hands it to the
// renders and loaders it builds.
class NoticeSignals : public QObject
{
    Q_OBJECT
public:
    // The `motif` values of fondUnavailable.
    static constexpr const char* MOTIF_CONNEXION = "connexion"; // no answer from the network
    static constexpr const char* MOTIF_DROIT = "droit";         // the catalogue refused or gave no access
    static constexpr const char* MOTIF_AUTRE = "autre";         // wrong answer or unusable image
    // The `origine` values.
    static constexpr const char* ORIGINE_ECRAN = "ecran"; // the editor's canvas
    static constexpr const char* ORIGINE_RENDU = "rendu"; // an off-screen render

    explicit NoticeSignals(QObject* parent = nullptr);

signals:
    // A render that tolerates substitutes drew `family` with another face.
    void fontSubstituted(const QString& family);
    // A patterned background (`base`) could not be loaded; see the constants.
    void fondUnavailable(const QString& base, const QString& motif, const QString& origine);
};

} // namespace vellumo
