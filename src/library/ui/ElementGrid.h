#pragma once

// A grid of library elements that loads its own list: from the store with
// filters, or from a list it is given, then a further test, a sort and a
// limit. A load that ends after a newer one started is dropped. Shows the
// empty text when nothing is left.

#include "kit/Tr.h"
#include "library/LibraryElement.h"
#include "library/ui/ElementGridView.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;

namespace vellumo {

class ElementsRepository;
class FileThumbnailLoader;
class PieceDownloads;

struct ElementGridQuery
{
    std::optional<QString> source;            // "user" or "catalog"
    std::optional<LibraryElements> elements;  // instead of the store
    ElementFilters filters;
    std::function<bool(const LibraryElement&)> postFilter;
    QString sort = QStringLiteral("catalog");
    std::optional<int> limit;
};

class ElementGrid : public QWidget
{
    Q_OBJECT
public:
    // `downloads` may be null (no local thumbnails generated).
    ElementGrid(ElementsRepository& elements, PieceDownloads* downloads, FileThumbnailLoader* thumbnails,
        QWidget* parent = nullptr);

    ElementGridView* view() const { return m_view; }
    void setTextures(TextureAccess textures);
    void setOptions(const ElementGridOptions& options);
    void setEmptyText(Tr text);
    void setQuery(ElementGridQuery query);
    void reload();
    // Null while loading.
    const LibraryElements* items() const { return m_items.get(); }
    bool isLoading() const { return !m_items; }

signals:
    void loaded(const LibraryElements& items);

private:
    void show(LibraryElements items);

    ElementsRepository& m_elements;
    PieceDownloads* m_downloads;
    ElementGridView* m_view;
    QLabel* m_empty;
    QStackedLayout* m_stack;
    ElementGridQuery m_query;
    std::shared_ptr<const LibraryElements> m_items;
    quint64 m_generation = 0;
};

} // namespace vellumo
