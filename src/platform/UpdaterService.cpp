/*
 * Checks for a newer release and installs it. check() fetches the manifest from the first
 * endpoint, and readManifest turns it into an AvailableUpdate that is marked installable only when
 * it has an installer URL and the runner is available. downloadAndInstall chains three stages. The
 * fetch runs on this object's thread and reports progress through a shared Progress record.
 * Signature verification and writePrivateCopy run on the m_writer pool. The runner is then called
 * back on this object's thread, and if it fails, the private folder is deleted. Both entry points
 * first pass the CommandGate and return every early refusal as a failed future instead of
 * throwing.
 */
#include "platform/UpdaterService.h"

#include "config/ServiceError.h"
#include "core/Json.h"
#include "core/Futures.h"
#include "platform/HttpClient.h"
#include "platform/MinisignVerifier.h"
#include "platform/VersionOrder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vellumo {

namespace {

ServiceError updaterServiceIoError(const QString& message)
{
    return ServiceError(ServiceError::Kind::Io, message);
}

QString stringOf(const Json& obj, std::string_view key)
{
    return QString::fromStdString(jsonStringOr(obj, key, ""));
}

// Our own name for the download; only a known installer suffix is kept from
// the URL, since the system picks how to start the file by it.
QString installerFileName(const QUrl& url)
{
    static const QStringList suffixes = {
        QStringLiteral("exe"), QStringLiteral("msi"), QStringLiteral("AppImage"), QStringLiteral("deb")};
    // Only the suffix of the URL's path is looked at, compared ignoring case, and the result takes
    // the list's spelling. For example, ".../Setup.EXE?x=1" gives "vellumo-update.exe",
    // ".../app.appimage" gives "vellumo-update.AppImage", and ".../app.tar.gz" gives the bare
    // "vellumo-update".
    const QString suffix = QFileInfo(url.path()).suffix();
    for (const QString& known : suffixes) {
        if (suffix.compare(known, Qt::CaseInsensitive) == 0)
            return QStringLiteral("vellumo-update.") + known;
    }
    return QStringLiteral("vellumo-update");
}

// Writes all of `body` to the open `file` and closes it; answers the
// failure's cause, empty on success. A disk that fills up part way makes
// one write short without an error: the write of the rest then names the
// cause (no space left, file too large). Errors the system reports only
// when the data reaches the disk come from the sync or the close.
QString writeWhole(QFile& file, const QByteArray& body)
{
    qint64 done = 0;
    while (done < body.size()) {
        const qint64 n = file.write(body.constData() + done, body.size() - done);
        // A zero or negative count ends the loop. When Qt reports no error, the text "nothing
        // written" still makes the result non-empty, so the caller never takes a stalled write for
        // a success.
        if (n <= 0)
            return file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("nothing written");
        done += n;
    }
    if (!file.flush())
        return file.errorString();
#ifdef Q_OS_WIN
    const bool synced = ::_commit(file.handle()) == 0;
#else
    const bool synced = ::fsync(file.handle()) == 0;
#endif
    if (!synced)
        return QString::fromLocal8Bit(std::strerror(errno));
    file.close();
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    // Last check, on the size the file system reports after the close. For example, a
    // 10485760-byte body that shows 8388608 bytes on disk fails with "8388608 bytes of 10485760 on
    // disk".
    if (const qint64 size = QFileInfo(file.fileName()).size(); size != body.size())
        return QStringLiteral("%1 bytes of %2 on disk").arg(size).arg(body.size());
    return {};
}

QString writePrivateCopy(const QString& root, const QString& name, const QByteArray& body)
{
    // A root that cannot be made shows up below as an invalid temporary folder.
    QDir().mkpath(root);
    // Made with owner-only access, under a name nobody can guess beforehand.
    QTemporaryDir dir(QDir(root).filePath(QStringLiteral("vellumo-update-XXXXXX")));
    if (!dir.isValid())
        throw updaterServiceIoError(QStringLiteral("cannot create the download folder: ") + dir.errorString());
    // The folder has to outlive this function, because the runner starts the file from it later.
    // From here on, removing it is the job of the failure path below and of the run stage in
    // downloadAndInstall.
    dir.setAutoRemove(false);
    QFile file(dir.filePath(name));
    // Unbuffered: a short write shows at the write that came short.
    QString failure = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ? writeWhole(file, body) : file.errorString();
    // Permissions are set only after a complete, synced write, to owner read, write and execute,
    // so the file can be started directly where an execute bit is needed.
    if (failure.isEmpty() && !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        failure = QStringLiteral("cannot make it executable: ") + file.errorString();
    if (!failure.isEmpty()) {
        // Closed before the removal, because a file that is still open cannot be deleted on
        // Windows.
        file.close();
        // Nothing cut short is left for anyone to run.
        QDir(dir.path()).removeRecursively();
        throw updaterServiceIoError(QStringLiteral("cannot write the installer: ") + failure);
    }
    // The full path inside the private folder. If the runner fails, downloadAndInstall removes
    // this path's parent folder.
    return file.fileName();
}

} // namespace

void UnavailableInstallerRunner::run(const QString&, const QString&)
{
    throw updaterServiceIoError(QStringLiteral("installing updates is not available on this system"));
}

// For example, 64-bit x86 Linux gives "linux-x86_64". Qt's "arm64" is renamed "aarch64", so a
// 64-bit ARM Mac gives "darwin-aarch64", and manifest keys must use that spelling.
QString UpdaterService::defaultPlatformKey()
{
#if defined(Q_OS_WIN)
    const QString os = QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    const QString os = QStringLiteral("darwin");
#else
    const QString os = QStringLiteral("linux");
#endif
    QString arch = QSysInfo::currentCpuArchitecture();
    if (arch == QLatin1String("arm64"))
        arch = QStringLiteral("aarch64");
    return os + u'-' + arch;
}

UpdaterService::UpdaterService(std::shared_ptr<const CapabilitySet> capabilities, HttpClient& http,
    UpdaterConfig config, Options options, QObject* parent)
    : QObject(parent)
    , m_gate(std::move(capabilities), QStringLiteral("updater"))
    , m_http(&http)
    , m_config(std::move(config))
    , m_options(std::move(options))
    , m_writer(new QThreadPool(this))
{
    // With these defaults, later code never meets a null runner or an empty root: canInstall then
    // answers false, and downloads go under QDir::tempPath().
    if (!m_options.runner)
        m_options.runner = std::make_shared<UnavailableInstallerRunner>();
    if (m_options.downloadRoot.isEmpty())
        m_options.downloadRoot = QDir::tempPath();
}

QUrl UpdaterService::endpoint() const
{
    // Only the first endpoint is used. With none configured, the empty QUrl is invalid, and
    // check() fails with "no update endpoint is configured".
    return m_config.endpoints.isEmpty() ? QUrl() : QUrl(m_config.endpoints.first());
}

bool UpdaterService::canInstall() const
{
    return m_options.runner->available();
}

QFuture<std::optional<AvailableUpdate>> UpdaterService::check()
{
    using Result = std::optional<AvailableUpdate>;
    try {
        // A refusal is caught and returned as a failed future, so callers always receive a future
        // and handle every error the same way.
        m_gate.require(QStringLiteral("check"));
    } catch (const ServiceError& e) {
        return failedFuture<Result>(e);
    }
    if (!m_http)
        return failedFuture<Result>(updaterServiceIoError(QStringLiteral("no HTTP service")));
    const QUrl url = endpoint();
    if (!url.isValid())
        return failedFuture<Result>(updaterServiceIoError(QStringLiteral("no update endpoint is configured")));

    HttpRequest request;
    request.url = url;
    // What the continuation needs is copied here, so when the response arrives it reads nothing
    // from the service.
    const QString current = m_options.currentVersion;
    const QString key = m_options.platformKey;
    const bool runnable = canInstall();
    return mapFuture(m_http->fetch(std::move(request)).result(), [current, key, runnable](const HttpResponse& response) {
        if (!response.ok()) {
            throw ServiceError(ServiceError::Kind::Network,
                QStringLiteral("the update server answered ") + QString::number(response.status));
        }
        Result update = readManifest(response.body, current, key);
        // installable needs both an installer URL, which comes from an entry for this platform
        // key, and a runner that is available. A newer version offered only for other systems
        // comes back with installable false.
        if (update)
            update->installable = runnable && !update->installerUrl.isEmpty();
        return update;
    });
}

std::optional<AvailableUpdate> UpdaterService::readManifest(
    const QByteArray& body, const QString& currentVersion, const QString& platformKey)
{
    // Parsed without exceptions (last argument false), so malformed JSON yields a discarded value,
    // which is turned into the same ServiceError as a non-object.
    const Json manifest = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object())
        throw updaterServiceIoError(QStringLiteral("the update manifest is not a JSON object"));
    const auto version = jsonString(manifest, "version");
    if (!version || version->empty())
        throw updaterServiceIoError(QStringLiteral("the update manifest has no version"));
    const Json* platforms = jsonFind(manifest, "platforms");
    if (!jsonIsObject(platforms))
        throw updaterServiceIoError(QStringLiteral("the update manifest has no platforms"));

    AvailableUpdate update;
    update.version = QString::fromStdString(*version);
    // Only strictly newer releases pass. An equal or older one returns nothing before the platform
    // entry is read, so a broken entry for the running version raises no error. For example,
    // running "1.2.0" against a manifest "1.2.0-rc.1" compares above 0, so nothing is offered.
    if (compareSemVer(currentVersion, update.version) >= 0)
        return std::nullopt;
    update.notes = stringOf(manifest, "notes");
    update.pubDate = stringOf(manifest, "pub_date");
    // A missing entry for this key is not an error: the update comes back with an empty
    // installerUrl. An entry that is present but is not an object, or lacks either string, throws.
    if (const Json* entry = jsonFind(*platforms, platformKey.toStdString())) {
        const auto url = jsonIsObject(entry) ? jsonString(*entry, "url") : std::nullopt;
        const auto signature = jsonIsObject(entry) ? jsonString(*entry, "signature") : std::nullopt;
        if (!url || !signature)
            throw updaterServiceIoError(QStringLiteral("the update manifest's entry for ") + platformKey + " lacks url or signature");
        // StrictMode rejects a malformed URL instead of correcting it, and only http and https
        // schemes are accepted for the download.
        update.installerUrl = QUrl(QString::fromStdString(*url), QUrl::StrictMode);
        const QString scheme = update.installerUrl.scheme();
        if (!update.installerUrl.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
            throw updaterServiceIoError(QStringLiteral("the update manifest's installer URL is not an http(s) URL"));
        update.signature = QByteArray::fromStdString(*signature);
    }
    return update;
}

void UpdaterService::verifySignature(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey)
{
    const auto verifier = MinisignVerifier::fromPublicKey(publicKey);
    // A key that does not parse and a MalformedKey result from verify give the same message.
    if (!verifier)
        throw updaterServiceIoError(QStringLiteral("the updater key is malformed"));
    switch (verifier->verify(data, signature)) {
    case MinisignVerifier::Result::Valid:
        return;
    case MinisignVerifier::Result::MalformedKey:
        throw updaterServiceIoError(QStringLiteral("the updater key is malformed"));
    case MinisignVerifier::Result::MalformedSignature:
        throw updaterServiceIoError(QStringLiteral("the installer's signature is malformed"));
    case MinisignVerifier::Result::OtherKey:
        throw updaterServiceIoError(QStringLiteral("the installer is signed with another key"));
    case MinisignVerifier::Result::BadSignature:
        throw updaterServiceIoError(QStringLiteral("the installer does not match its signature"));
    case MinisignVerifier::Result::BadTrustedComment:
        throw updaterServiceIoError(QStringLiteral("the installer's trusted comment was altered"));
    }
    // Reached only when verify returns a value outside the listed cases, so every path either
    // returns on Valid or throws.
    throw updaterServiceIoError(QStringLiteral("the installer's signature could not be checked"));
}

QFuture<void> UpdaterService::downloadAndInstall(
    const AvailableUpdate& update, std::function<void(const UpdateDownloadEvent&)> onEvent)
{
    try {
        m_gate.require(QStringLiteral("download_and_install"));
    } catch (const ServiceError& e) {
        return failedFuture<void>(e);
    }
    if (!m_http)
        return failedFuture<void>(updaterServiceIoError(QStringLiteral("no HTTP service")));
    // Checked again here instead of relying on update.installable, which is a plain field the
    // caller passes in.
    if (update.installerUrl.isEmpty() || !canInstall()) {
        return failedFuture<void>(
            updaterServiceIoError(QStringLiteral("no installer of this update can run on this system (") + m_options.platformKey + u')'));
    }

    // Progress is shared through a shared_ptr by the progress callback and the response handler.
    // Started is sent once, whichever of the two calls start first, and Progress events report
    // only growth. For example, received counts of 100, 100 and 250 give chunks of 100 and 150,
    // and a final body of 250 then adds nothing.
    struct Progress
    {
        bool started = false;
        qint64 reported = 0;
        std::function<void(const UpdateDownloadEvent&)> listener;

        void start(qint64 total)
        {
            if (started)
                return;
            started = true;
            UpdateDownloadEvent event;
            event.kind = UpdateDownloadEvent::Kind::Started;
            // A total of zero or -1 (unknown) leaves contentLength empty instead of announcing a
            // size.
            if (total > 0)
                event.contentLength = total;
            if (listener)
                listener(event);
        }
        void reach(qint64 received)
        {
            if (received <= reported)
                return;
            UpdateDownloadEvent event;
            event.kind = UpdateDownloadEvent::Kind::Progress;
            event.chunkLength = received - reported;
            reported = received;
            if (listener)
                listener(event);
        }
    };
    auto progress = std::make_shared<Progress>();
    progress->listener = std::move(onEvent);

    FetchOptions options;
    options.context = this;
    options.onDownloadProgress = [progress](qint64 received, qint64 total) {
        // At the end Qt reports the received count as the total whether or
        // not one was announced: the response's header decides then.
        if (!progress->started && total > 0 && total == received)
            return;
        progress->start(total);
        progress->reach(received);
    };
    HttpRequest request;
    request.url = update.installerUrl;
    HttpCall call = m_http->fetch(std::move(request), std::move(options));

    // These values are copied now, so the pool stage and the run stage read none of the service's
    // state.
    const QByteArray signature = update.signature;
    const QByteArray key = m_config.pubkey.toLatin1();
    const QString root = m_options.downloadRoot;
    const QString name = installerFileName(update.installerUrl);
    const std::shared_ptr<InstallerRunner> runner = m_options.runner;
    const QString mode = m_config.windowsInstallMode;
    // Stage one, on this object's thread: an error status becomes a Network ServiceError, and
    // otherwise the body is passed on.
    QFuture<QByteArray> body = thenOn(call.result(), this, "téléchargement de l'installateur",
            [progress](const HttpResponse& response) {
                if (!response.ok()) {
                    throw ServiceError(ServiceError::Kind::Network,
                        QStringLiteral("the installer download answered ") + QString::number(response.status));
                }
                // When the progress signals came late or not at all.
                bool announced = false;
                const qint64 length = response.header("content-length").toLongLong(&announced);
                // A missing or unparsable header gives -1, meaning no size. Both calls do nothing
                // new if the progress signals already started and reached the full body, and
                // otherwise they send the missing Started event or the final chunk.
                progress->start(announced ? length : -1);
                progress->reach(response.body.size());
                return response.body;
            });
    // Stage two, on m_writer, off this object's thread. verifySignature throws before
    // writePrivateCopy is called, so a body that fails the check is never written to disk.
    QFuture<QString> written = mapOnPool(body, m_writer,
            [signature, key, root, name](const QByteArray& body) {
                verifySignature(body, signature, key);
                return writePrivateCopy(root, name, body);
            });
    return thenOn(written, this, "installateur lancé", [runner, mode](const QString& path) {
            try {
                runner->run(path, mode);
            } catch (...) {
                // The file's parent is the private folder made by writePrivateCopy. The error is
                // rethrown afterwards, so the returned future still fails with the runner's error.
                QDir(QFileInfo(path).absolutePath()).removeRecursively();
                throw;
            }
        });
}

} // namespace vellumo

#include "moc_UpdaterService.cpp"
