#include "projects/StoreFiles.h"

#include "platform/FileReplacement.h"

#include <QBuffer>
#include <QDebug>

#include <cstring>

namespace vellumo {

std::unique_ptr<QIODevice> StoreFiles::openForReading(const QString& path) const
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(readFile(path));
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

void StoreFiles::writeFileInPieces(const QString& path, const Pieces& produce) const
{
    QByteArray joined;
    produce([&joined](std::string_view piece) { joined.append(piece.data(), qsizetype(piece.size())); });
    writeFile(path, joined);
}

bool estRefusDePortee(const std::exception& error)
{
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

void deplacerParCopie(const StoreFiles& files, const QString& from, const QString& target)
{
    // A name of its own beside the target, which the next start sweeps if
    // the program is killed before the rename.
    const QString temp = temporaryPathFor(target, TemporaryName::Unique);
    try {
        files.copyFile(from, temp);
        if (files.readFile(temp) != files.readFile(from))
            throw std::runtime_error(("[Vellumo:ProjectService] Copie non conforme : " + temp).toStdString());
        files.renameNoReplace(temp, target);
    } catch (const std::exception&) {
        try {
            if (files.exists(temp))
                files.remove(temp);
        } catch (const std::exception&) {
        }
        throw;
    }
    try {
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
        std::rethrow_exception(refus);
    }
    if (!sourceLa || !cibleLibre)
        std::rethrow_exception(refus);
    deplacerParCopie(files, from, target);
}

std::exception_ptr retirerFichierOuErreur(const StoreFiles& files, const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    try {
        files.remove(path);
        return nullptr;
    } catch (const std::exception&) {
        std::exception_ptr error = std::current_exception();
        try {
            if (!files.exists(path))
                return nullptr;
        } catch (const std::exception&) {
        }
        return error;
    }
}

} // namespace vellumo
