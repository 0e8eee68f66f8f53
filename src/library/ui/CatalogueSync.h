#pragma once

// The image library's view of the catalogue: synchronises it with the server
// once per session (or when asked again), loads the tag vocabulary and
// refreshes it from the server, fetches the showcase texts, reconciles the
// user's tags once, and lists the catalogue's and the user's elements with
// the signed collections they form. The dialog owns it and redraws on its
// signals; nothing here touches a widget.

#include "library/CatalogParsers.h"
#include "library/CollectionMetas.h"
#include "library/LibraryElement.h"
#include "library/ui/ImageLibraryTypes.h"

#include <QObject>

#include <memory>
#include <optional>
#include <vector>

namespace vellumo {

class Vitrine;
class Vocabulary;

// A signed collection as the library lists it.
struct LibraryCollection
{
    QString id;
    QString name;
    QString description;
    int count = 0;
    QStringList invitedIds;
    LibraryElements suggested;
    std::optional<CollectionFonts> polices;
};

class CatalogueSync : public QObject
{
    Q_OBJECT
public:
    CatalogueSync(ImageLibraryServices services, std::shared_ptr<ImageLibraryState> state, QObject* parent = nullptr);

    // Loads the vocabulary, then refreshes it (and the showcase) from the
    // server; the user's tags are reconciled once it is known.
    void loadVocabulary();
    // Synchronises the catalogue once for the whole session.
    void syncCatalogue();
    // Synchronises again although the session already did (the refresh button).
    void refreshCatalogue();
    // Lists the user's and the catalogue's elements and forms the collections.
    void loadCatalogueData();

    const std::shared_ptr<const Vocabulary>& vocabulary() const { return m_vocabulary; }
    const LibraryElements& catalog() const { return m_catalog; }
    const LibraryElements& userElements() const { return m_userElements; }
    const std::vector<LibraryCollection>& collections() const { return m_collections; }

signals:
    void vocabularyChanged();
    // Reconciling moved some of the user's tags.
    void tagsReconciled();
    void userElementsLoaded();
    void catalogueLoaded();
    // The session's synchronisation settled (the state says how).
    void synced();
    // A forced synchronisation settled; `ok` when the server answered.
    void refreshed(bool ok);

private:
    void reconcile();
    void syncVitrine();
    void formCollections(LibraryElements catalog, std::shared_ptr<const Vitrine> vitrine);
    void listCatalogue(std::shared_ptr<const Vitrine> vitrine);

    ImageLibraryServices m_services;
    std::shared_ptr<ImageLibraryState> m_state;
    std::shared_ptr<const Vocabulary> m_vocabulary;
    std::shared_ptr<const Vitrine> m_vitrine;
    LibraryElements m_catalog;
    LibraryElements m_userElements;
    std::vector<LibraryCollection> m_collections;
};

} // namespace vellumo
