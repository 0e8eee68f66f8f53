#include "newproject/TemplateRegistry.h"

#include "core/Timeouts.h"
#include "document/JsonParser.h"
#include "telemetry/Telemetry.h"
#include "newproject/TemplateCatalog.h"
#include "core/Futures.h"

#include <QThreadPool>
#include <QDirIterator>
#include <QFile>

#include <stdexcept>

namespace vellumo {

namespace {

constexpr const char* RESOURCE_ROOT = ":/assets/templates/";

QFuture<QByteArray> readResource(const QString& path)
{
    return runOnPool(QThreadPool::globalInstance(), [path] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("[templateCatalogService] Lecture impossible : " + path.toStdString());
        return file.readAll();
    });
}

TemplateRegistry scanResources()
{
    TemplateRegistry registry;
    const QString root = QString::fromLatin1(RESOURCE_ROOT);
    // Recurses into subfolders so the "<format folder>/<id>.vlmdoc" files are found; only files
    // ending in .vlmdoc are listed.
    QDirIterator it(root, {QStringLiteral("*.vlmdoc")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The resource root is replaced by the prefix, so ":/assets/templates/7x5/a.vlmdoc"
        // becomes "../assets/templates/7x5/a.vlmdoc", the same key templateRegistryKey gives for
        // file "7x5/a.vlmdoc".
        registry.emplace(QString::fromLatin1(TEMPLATE_REGISTRY_PREFIX) + path.mid(root.size()),
            [path] { return readResource(path); });
    }
    return registry;
}

} // namespace

QString templateRegistryKey(const TemplateCatalogEntry& entry)
{
    return QString::fromLatin1(TEMPLATE_REGISTRY_PREFIX) + QString::fromStdString(entry.file);
}

const TemplateRegistry& templateRegistry()
{
    // The scan runs on the first call and every later call shares the map; the language makes this
    // first initialisation thread-safe.
    static const TemplateRegistry registry = scanResources();
    return registry;
}

const std::vector<TemplateCatalogEntry>& BuiltinTemplateList::all() const
{
    // Filtered once on first use; rows without a compiled-in document are dropped and the index
    // order is kept.
    static const std::vector<TemplateCatalogEntry> list = [] {
        std::vector<TemplateCatalogEntry> present;
        const TemplateRegistry& registry = templateRegistry();
        for (const TemplateCatalogEntry& e : TEMPLATE_CATALOG)
            if (registry.count(templateRegistryKey(e)))
                present.push_back(e);
        return present;
    }();
    return list;
}

QFuture<ProjectFile> loadBuiltinTemplate(const TemplateCatalogEntry& entry, const TemplateLoadOptions& options)
{
    const TemplateRegistry& registry = options.registry ? *options.registry : templateRegistry();
    const auto it = registry.find(templateRegistryKey(entry));
    if (it == registry.end())
        return QtFuture::makeExceptionalFuture<ProjectFile>(std::make_exception_ptr(
            std::runtime_error("[templateCatalogService] Template introuvable : " + entry.file)));

    QFuture<QByteArray> text;
    // A loader, including one passed in the options, may throw before it returns a future; the
    // throw becomes a failed future so callers see a single failure path.
    try {
        text = it->second();
    } catch (...) {
        return QtFuture::makeExceptionalFuture<ProjectFile>(std::current_exception());
    }
    const QString label = QStringLiteral("gabarit ") + QString::fromStdString(entry.file);
    // The id is copied into the continuation so it does not refer to the entry, which may be gone
    // when the text arrives; the use is recorded before parsing, so a parse failure still counts.
    return mapOnPool(withTimeout(std::move(text), options.timeoutMs, label), QThreadPool::globalInstance(), [id = QString::fromStdString(entry.id)](QByteArray json) {
            trackCatalogueUse(id, QStringLiteral("template"));
            return projectFileFromJson(parseJson(std::string_view(json.constData(), size_t(json.size()))));
        });
}

} // namespace vellumo
