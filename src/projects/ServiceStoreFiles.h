/*
 * Declares the StoreFiles implementation that hands every operation to a const FileSystemService.
 * It shares ownership of that service, so the service lives at least as long as this object. All
 * eleven virtual operations are overridden, including the two that StoreFiles gives defaults for.
 */
#pragma once

#include "projects/StoreFiles.h"

#include <memory>

namespace vellumo {

class FileSystemService;

// The store's files through the platform service.
class ServiceStoreFiles : public StoreFiles
{
public:
    explicit ServiceStoreFiles(std::shared_ptr<const FileSystemService> service);

    QByteArray readFile(const QString& path) const override;
    std::unique_ptr<QIODevice> openForReading(const QString& path) const override;
    void writeFile(const QString& path, const QByteArray& bytes) const override;
    void writeFileInPieces(const QString& path, const Pieces& produce) const override;
    void rename(const QString& from, const QString& to) const override;
    void renameNoReplace(const QString& from, const QString& to) const override;
    void remove(const QString& path) const override;
    void copyFile(const QString& from, const QString& to) const override;
    void makeFolder(const QString& path) const override;
    QStringList listNames(const QString& folder) const override;
    bool exists(const QString& path) const override;

private:
    std::shared_ptr<const FileSystemService> m_service;
};

} // namespace vellumo
