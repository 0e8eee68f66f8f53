/*
 * Default StoreFiles behaviours and the helpers built on the interface. The defaults serve the
 * streaming calls through whole-buffer reads and writes. deplacerSansRemplacer first tries a
 * rename that never replaces. Only when that fails for a reason other than a scope refusal does it
 * fall back to copy, verify, rename and remove. retirerFichierOuErreur counts a removal as done
 * when the file is gone afterwards, even if the remove call itself failed.
 */
#include "projects/StoreFiles.h"

#include "platform/FileReplacement.h"

#include <QBuffer>
#include <QDebug>

#include <cstring>
#include <vector>

namespace vellumo {

std::unique_ptr<QIODevice> StoreFiles::openForReading(const QString& path) const
{
    // The whole file is held in memory. A failure of readFile propagates before any buffer is
    // handed out.
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(readFile(path));
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

void StoreFiles::writeFileInPieces(const QString& path, const Pieces& produce) const
{
    QByteArray joined;
    // Every piece is kept in memory until the joined bytes are written in one call.
    produce([&joined](std::string_view piece) { joined.append(piece.data(), qsizetype(piece.size())); });
    writeFile(path, joined);
}

bool estRefusDePortee(const std::exception& error)
{
    // The marker is found anywhere in the message, not only at its start.
    return std::strstr(error.what(), "forbidden path") != nullptr;
}

bool existeSansErreur(const StoreFiles& files, const QString& path)
{
    try {
        return files.exists(path);
    } catch (const std::exception&) {
        return false;
    }
}

void creerDossierSansErreur(const StoreFiles& files, const QString& path)
{
    try {
        files.makeFolder(path);
    } catch (const std::exception&) {
    }
}

namespace {

// Fills `buffer` from the device as far as it goes; answers the bytes read.
qint64 lireBloc(QIODevice& device, std::vector<char>& buffer, const QString& path)
{
    qint64 filled = 0;
    // read may return fewer bytes than asked, so the loop goes on until the block is full or the
    // device answers 0 at its end.
    while (filled < qint64(buffer.size())) {
        const qint64 got = device.read(buffer.data() + filled, qint64(buffer.size()) - filled);
        if (got < 0)
            throw std::runtime_error(("[Vellumo:ProjectService] Lecture impossible : " + path + " (" + device.errorString()
                + ")").toStdString());
        if (got == 0)
            break;
        filled += got;
    }
    return filled;
}

// Whether two files hold the same bytes, compared a block at a time: a
// project of a hundred megabytes is checked without holding it twice.
bool memesOctets(const StoreFiles& files, const QString& a, const QString& b)
{
    constexpr size_t BLOC = 1024 * 1024;
    const std::unique_ptr<QIODevice> first = files.openForReading(a);
    const std::unique_ptr<QIODevice> second = files.openForReading(b);
    std::vector<char> x(BLOC);
    std::vector<char> y(BLOC);
    for (;;) {
        const qint64 n = lireBloc(*first, x, a);
        const qint64 m = lireBloc(*second, y, b);
        // Example: two 2.5 MiB files compare as two full blocks and then a 0.5 MiB block. Sizes
        // that are an exact multiple of the block end on two reads of 0 bytes, which compare
        // equal.
        if (n != m || std::memcmp(x.data(), y.data(), size_t(n)) != 0)
            return false;
        // n equals m here, so a short block means both files have ended.
        if (n < qint64(BLOC))
            return true;
    }
}

void deplacerParCopie(const StoreFiles& files, const QString& from, const QString& target)
{
    // A name of its own beside the target, which the next start sweeps if
    // the program is killed before the rename.
    const QString temp = temporaryPathFor(target, TemporaryName::Unique);
    try {
        files.copyFile(from, temp);
        // The copy is checked against the source before the rename makes it visible under the
        // target name.
        if (!memesOctets(files, temp, from))
            throw std::runtime_error(("[Vellumo:ProjectService] Copie non conforme : " + temp).toStdString());
        // A file that appears at the target in the meantime is not replaced. The rename fails, and
        // the temporary file is removed below.
        files.renameNoReplace(temp, target);
    } catch (const std::exception&) {
        try {
            // The temporary file is cleared, and then the error that stopped the move is rethrown.
            if (files.exists(temp))
                files.remove(temp);
        } catch (const std::exception&) {
        }
        throw;
    }
    try {
        // When the source cannot be removed, the copy at the target is removed and the removal
        // error is rethrown. If that cleanup fails as well, a warning is logged and both files
        // remain.
        files.remove(from);
    } catch (const std::exception&) {
        try {
            files.remove(target);
        } catch (const std::exception& e) {
            qWarning().noquote() << "[Vellumo:ProjectService] Copie non retirée : " + target << e.what();
        }
        throw;
    }
}

} // namespace

void deplacerSansRemplacer(const StoreFiles& files, const QString& from, const QString& target)
{
    std::exception_ptr refus;
    try {
        files.renameNoReplace(from, target);
        return;
    } catch (const std::exception& e) {
        // A scope refusal is final: no fallback through a copy is tried.
        if (estRefusDePortee(e))
            throw;
        refus = std::current_exception();
    }
    bool sourceLa = false;
    bool cibleLibre = false;
    try {
        sourceLa = files.exists(from);
        cibleLibre = !files.exists(target);
    } catch (const std::exception&) {
        // If the state of either end cannot be tested, the rename's own error is rethrown.
        std::rethrow_exception(refus);
    }
    // A source that is gone or a target that is taken means the rename failed for a reason a copy
    // would not fix.
    if (!sourceLa || !cibleLibre)
        std::rethrow_exception(refus);
    deplacerParCopie(files, from, target);
}

std::exception_ptr retirerFichierOuErreur(const StoreFiles& files, const QString& path)
{
    // An empty path counts as already gone, and no file is touched.
    if (path.isEmpty())
        return nullptr;
    try {
        files.remove(path);
        return nullptr;
    } catch (const std::exception&) {
        std::exception_ptr error = std::current_exception();
        try {
            // If the existence test also fails, the original removal error is returned.
            if (!files.exists(path))
                return nullptr;
        } catch (const std::exception&) {
        }
        return error;
    }
}

} // namespace vellumo
