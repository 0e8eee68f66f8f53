#pragma once

// What the catalogue keeps in the page's local storage: the validators of
// the files it mirrors, when the server last answered, and the state of the
// last load.

#include "platform/LocalStorage.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vellumo {

inline constexpr char KEY_INDEX_ETAG[] = "kestrane.catalogIndexEtag";
inline constexpr char KEY_INDEX_LAST_MODIFIED[] = "kestrane.catalogIndexLastModified";
inline constexpr char KEY_COLLECTION_VALIDATORS[] = "kestrane.catalogCollValidators";
inline constexpr char KEY_LAST_CHECK[] = "kestrane.catalogLastCheck";
inline constexpr char KEY_LAST_SYNC_OK[] = "kestrane.catalogLastSyncOk";
inline constexpr char KEY_VOCAB_ETAG[] = "kestrane.catalogVocabEtag";
inline constexpr char KEY_VOCAB_LAST_MODIFIED[] = "kestrane.catalogVocabLastModified";
inline constexpr char KEY_VOCAB_LAST_CHECK[] = "kestrane.catalogVocabLastCheck";
inline constexpr char KEY_VITRINE_ETAG[] = "kestrane.catalogVitrineEtag";
inline constexpr char KEY_VITRINE_LAST_MODIFIED[] = "kestrane.catalogVitrineLastModified";
inline constexpr char KEY_VITRINE_LAST_CHECK[] = "kestrane.catalogVitrineLastCheck";
inline constexpr char KEY_INDEX_MTIME[] = "kestrane.catalogIndexMtime";
inline constexpr char KEY_PARSE_VERSION[] = "kestrane.catalogParseVersion";
inline constexpr char KEY_CACHE_MIGRATED[] = "kestrane.catalogueCacheMigrated";
inline constexpr char KEY_LEGACY_COLLECTION_META[] = "kestrane.catalogCollectionMeta";

// Any other stored value forces the next local load to be full.
inline constexpr char CATALOG_PARSE_VERSION[] = "23";

// The ETag and Last-Modified of one mirrored file.
struct Validators
{
    std::optional<QString> etag;
    std::optional<QString> lastModified;

    bool operator==(const Validators&) const = default;
};

inline std::optional<QString> storedItem(const LocalStorage& storage, const char* key)
{
    return storage.getItem(QString::fromLatin1(key));
}

// Stores `value`, or removes the key when there is none.
inline void storeItem(LocalStorage& storage, const char* key, const std::optional<QString>& value)
{
    if (value)
        storage.setItem(QString::fromLatin1(key), *value);
    else
        storage.removeItem(QString::fromLatin1(key));
}

// The stored time in ms; 0 when absent or not a number.
qint64 storedMs(const LocalStorage& storage, const char* key);

} // namespace vellumo
