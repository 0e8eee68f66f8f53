#pragma once

// The compiled-in template documents and how one is loaded.
//
// Documents lie under ":/assets/templates/<file>" and are read on demand,
// never at start. The registry is keyed "../assets/templates/<file>", the
// form the index and the template collections name them by.

#include "document/ProjectFile.h"
#include "newproject/TemplateCatalogEntry.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace vellumo {

inline constexpr int LOAD_TEMPLATE_TIMEOUT_MS = 30000;
inline constexpr const char* TEMPLATE_REGISTRY_PREFIX = "../assets/templates/";

// Yields one document's JSON text.
using TemplateLoader = std::function<QFuture<QByteArray>()>;
using TemplateRegistry = std::map<QString, TemplateLoader>;

// "../assets/templates/" followed by the entry's file.
QString templateRegistryKey(const TemplateCatalogEntry& entry);

// Every compiled-in document, each read on the worker pool when asked for.
const TemplateRegistry& templateRegistry();

// The index entries whose document is compiled in, in index order. Built on
// first use (the resources must be registered first), read like a list.
class BuiltinTemplateList
{
public:
    const std::vector<TemplateCatalogEntry>& all() const;
    operator const std::vector<TemplateCatalogEntry>&() const { return all(); }
    auto begin() const { return all().begin(); }
    auto end() const { return all().end(); }
    size_t size() const { return all().size(); }
    const TemplateCatalogEntry& operator[](size_t i) const { return all()[i]; }
};
inline constexpr BuiltinTemplateList BUILTIN_TEMPLATES{};

struct TemplateLoadOptions
{
    // nullptr: templateRegistry(). Only read during the call.
    const TemplateRegistry* registry = nullptr;
    int timeoutMs = LOAD_TEMPLATE_TIMEOUT_MS;
};

// The entry's document, as written: parsed by the project-file JSON reader
// (CR LF line ends read as any blank) and neither validated nor checked for
// its version, since the documents ship with the program. Fails with
//  - "[templateCatalogService] Template introuvable : <file>" at once when the
//    registry has no such document (no usage event then);
//  - ErreurDelai "gabarit <file> : trop long (<limit> ms)" past the limit (the
//    read is not cancelled);
//  - the loader's failure, or JsonParseError after the usage event was
//    recorded.
// Records the catalogue use of the entry's id, kind "template", once the text
// is in. Call from a thread that runs an event loop (the limit's timer lives
// there); the parse runs on the worker pool.
QFuture<ProjectFile> loadBuiltinTemplate(const TemplateCatalogEntry& entry, const TemplateLoadOptions& options = {});

} // namespace vellumo
