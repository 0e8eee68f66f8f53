#pragma once

// A font library over the real services in the current scratch root: the
// program's capability set, the file-system service and asset scope, an
// HTTP client, and a font set of its own.

#include "config/CapabilitySet.h"
#include "fonts/FontFaceSet.h"
#include "fonts/FontLibrary.h"
#include "platform/AssetFiles.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/HttpClient.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace vellumo::test {

class FontLibraryHarness
{
public:
    struct Setup
    {
        // Both Google Fonts servers ("http://127.0.0.1:<port>"); empty: the
        // configured defaults.
        QString googleServer;
        // Font files (by name) the system refuses to remove.
        QStringList lockedFiles;
    };

    explicit FontLibraryHarness(Setup setup);
    FontLibraryHarness() : FontLibraryHarness(Setup{}) {}

    static QString folder();
    // A file the user chose in the file dialog (kept under Downloads).
    QString chosenFile(const QString& name, const QByteArray& bytes) const;
    // A file already in the fonts folder.
    void storedFile(const QString& name, const QByteArray& bytes) const;
    // The names in the fonts folder, sorted.
    static QStringList folderNames();

    ConfigRecord config;
    std::shared_ptr<const CapabilitySet> capabilities;
    std::shared_ptr<FileAccessGrants> grants;
    std::shared_ptr<const FileSystemService> files;
    std::shared_ptr<const AssetFiles> assets;
    std::shared_ptr<const FontLibraryService> store;
    HttpClient http;
    FontFaceSet faces;
    FontLibrary library;
};

} // namespace vellumo::test
