#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <string_view>

class QIODevice;

namespace vellumo {

// The file operations the project store makes, each asking the capability
// set through the platform's file-system service. Kept behind this interface
// so that the store's recovery paths (a refused temporary file, a failed
// rename, a move across drives, a removal that fails) can be driven in
// tests. Every call throws on failure; a scope refusal carries
// "forbidden path: <path>".
class StoreFiles
{
public:
    virtual ~StoreFiles() = default;

    virtual QByteArray readFile(const QString& path) const = 0;
    // The file open for reading, for a reader that walks it a chunk at a
    // time. Unless overridden, the whole file is read and handed as a buffer.
    virtual std::unique_ptr<QIODevice> openForReading(const QString& path) const;
    // Replaces the file; the content reaches the disk before it returns.
    virtual void writeFile(const QString& path, const QByteArray& bytes) const = 0;
    // The same with content made piece by piece: `produce` is called with a
    // sink that takes each piece in order. Unless overridden, the pieces
    // are joined and handed to writeFile().
    using Pieces = std::function<void(const std::function<void(std::string_view)>& sink)>;
    virtual void writeFileInPieces(const QString& path, const Pieces& produce) const;
    // Replaces an existing `to` in one step.
    virtual void rename(const QString& from, const QString& to) const = 0;
    // Fails, leaving both in place, when `to` exists.
    virtual void renameNoReplace(const QString& from, const QString& to) const = 0;
    virtual void remove(const QString& path) const = 0;
    // Replaces an existing `to`.
    virtual void copyFile(const QString& from, const QString& to) const = 0;
    virtual void makeFolder(const QString& path) const = 0; // with its parents
    // The names of the folder's entries.
    virtual QStringList listNames(const QString& folder) const = 0;
    virtual bool exists(const QString& path) const = 0;
};

// Whether a failure is the file scope refusing a path.
bool estRefusDePortee(const std::exception& error);

// Whether the path exists; false when the test itself fails.
bool existeSansErreur(const StoreFiles& files, const QString& path);

// Creates the folder with its parents, ignoring a failure: the write that
// follows reports it.
void creerDossierSansErreur(const StoreFiles& files, const QString& path);

// Moves a file to `target`, which must be free: an existing file is never
// replaced. When the rename fails with both ends as expected (most often
// because the target lies on another drive), the file is copied next to the
// target, the copy is checked against the source, and only then is the
// source removed; a source that cannot be removed takes the copy back, so a
// move never silently ends as a copy. Throws when the file did not move.
void deplacerSansRemplacer(const StoreFiles& files, const QString& from, const QString& target);

// Removes a file. Answers nothing when it is gone afterwards (removed, or
// not there), else the failure.
std::exception_ptr retirerFichierOuErreur(const StoreFiles& files, const QString& path);

} // namespace vellumo
