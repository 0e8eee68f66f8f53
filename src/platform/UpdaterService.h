#pragma once

// The updater: reads the update manifest at the configured endpoint, and
// downloads, checks and hands over the installer of a newer version.
//
// The manifest: {"version", "notes", "pub_date", "platforms": {<key>: {"url",
// "signature"}}}, the signature being a minisign signature file in base64.
// A version is offered when it is newer than the running one in
// semantic-version order. A newer version with no entry for this system's
// key is still offered, but cannot be installed.
//
// Nothing unverified is run or kept: the download is checked against the
// configured key (key id, signature, trusted comment) off the interface
// thread before a byte of it is written; only then is it written, under a
// name of ours, in a fresh private folder, and given to the installer
// runner. Any failure after the folder exists removes it.

#include "config/CapabilitySet.h"
#include "config/ConfigRecord.h"
#include "platform/CommandGate.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace vellumo {

class HttpClient;

struct AvailableUpdate
{
    QString version;
    QString notes;
    QString pubDate;
    // Empty when the manifest has no installer for this system.
    QUrl installerUrl;
    // The minisign signature file, as the manifest carries it (base64).
    QByteArray signature;
    // An installer for this system and a runner that can start it.
    bool installable = false;
};

struct UpdateDownloadEvent
{
    enum class Kind { Started, Progress };
    Kind kind = Kind::Started;
    std::optional<qint64> contentLength; // Started: the announced size
    std::optional<qint64> chunkLength;   // Progress: the bytes just received
};

// Starts a verified installer.
class InstallerRunner
{
public:
    virtual ~InstallerRunner() = default;
    // Whether this system can run an installer at all.
    virtual bool available() const = 0;
    // Starts the installer at `path` in `installMode`; throws ServiceError
    // when it cannot.
    virtual void run(const QString& path, const QString& installMode) = 0;
};

// This system has no installer the program can start: updates are offered
// and installed by hand.
class UnavailableInstallerRunner : public InstallerRunner
{
public:
    bool available() const override { return false; }
    void run(const QString& path, const QString& installMode) override;
};

class UpdaterService : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString currentVersion;
        // The manifest's entry for this build ("linux-x86_64").
        QString platformKey = defaultPlatformKey();
        // Null: UnavailableInstallerRunner.
        std::shared_ptr<InstallerRunner> runner;
        // Where the private download folders are made; empty: the system's
        // temporary folder.
        QString downloadRoot;
    };

    static QString defaultPlatformKey();

    UpdaterService(std::shared_ptr<const CapabilitySet> capabilities, HttpClient& http, UpdaterConfig config,
        Options options, QObject* parent = nullptr);

    // The first configured endpoint (the manifest's URL).
    QUrl endpoint() const;
    bool canInstall() const;

    // The newer version, or nothing when the server has none. Fails with
    // ServiceError when refused, unreachable, answered with an error status
    // or a manifest that cannot be read.
    QFuture<std::optional<AvailableUpdate>> check();

    // Downloads the installer (`onEvent` hears "Started" once, then each
    // "Progress", on this object's thread), checks its signature, writes it
    // and runs it. Fails with ServiceError at the first step that fails.
    QFuture<void> downloadAndInstall(const AvailableUpdate& update,
        std::function<void(const UpdateDownloadEvent&)> onEvent = {});

    // The manifest's newer version for `platformKey`, or nothing; throws
    // ServiceError for a body that is not a manifest.
    static std::optional<AvailableUpdate> readManifest(
        const QByteArray& body, const QString& currentVersion, const QString& platformKey);

    // Checks `data` against `signature` with the minisign public-key file
    // `publicKey` (both base64 or text); throws ServiceError naming what
    // failed. Safe on any thread.
    static void verifySignature(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey);

private:
    CommandGate m_gate;
    QPointer<HttpClient> m_http;
    UpdaterConfig m_config;
    Options m_options;
    // Where the installer is checked and written; waited for as the
    // service goes (the shell owns it, past the page).
    QThreadPool* m_writer = nullptr;
};

} // namespace vellumo
