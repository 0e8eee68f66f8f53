/*
 * Every StoreFiles operation is forwarded, with the same arguments, to the shared
 * FileSystemService, so a failure is whatever the service throws. openForReading and
 * writeFileInPieces are overridden here too. The service's own streaming is used in their place
 * instead of the base class's defaults, which hold the whole file.
 */
#include "projects/ServiceStoreFiles.h"

#include "platform/FileSystemService.h"

#include <QIODevice>

namespace vellumo {

// The service is dereferenced without a check by every call below.
ServiceStoreFiles::ServiceStoreFiles(std::shared_ptr<const FileSystemService> service)
    : m_service(std::move(service))
{
}

QByteArray ServiceStoreFiles::readFile(const QString& path) const
{
    return m_service->readFile(path);
}

std::unique_ptr<QIODevice> ServiceStoreFiles::openForReading(const QString& path) const
{
    return m_service->openForReading(path);
}

void ServiceStoreFiles::writeFile(const QString& path, const QByteArray& bytes) const
{
    m_service->writeFile(path, bytes);
}

void ServiceStoreFiles::writeFileInPieces(const QString& path, const Pieces& produce) const
{
    m_service->writeFileInPieces(path, produce);
}

void ServiceStoreFiles::rename(const QString& from, const QString& to) const
{
    m_service->rename(from, to);
}

void ServiceStoreFiles::renameNoReplace(const QString& from, const QString& to) const
{
    m_service->renameNoReplace(from, to);
}

void ServiceStoreFiles::remove(const QString& path) const
{
    m_service->remove(path);
}

void ServiceStoreFiles::copyFile(const QString& from, const QString& to) const
{
    m_service->copyFile(from, to);
}

void ServiceStoreFiles::makeFolder(const QString& path) const
{
    // true is passed on every call. The interface promises that parent folders are created with
    // the folder.
    m_service->mkdir(path, true);
}

QStringList ServiceStoreFiles::listNames(const QString& folder) const
{
    // This answers the service's list of entry names unchanged.
    return m_service->readDirNames(folder);
}

bool ServiceStoreFiles::exists(const QString& path) const
{
    return m_service->exists(path);
}

} // namespace vellumo
