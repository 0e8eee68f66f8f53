#pragma once

// What the user does to their own images in the library: rename, tag,
// change the type (a background gets the orientation of its proportions),
// delete one, or delete a selection one after another, keeping the ids that
// could not be deleted. The dialog asks and confirms; this writes to the
// element store and says when the library changed.

#include "library/LibraryElement.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace vellumo {

class ElementsRepository;

// The element as its new type stores it.
LibraryElement retypedElement(const LibraryElement& element, const QString& kind);

class UserImageActions : public QObject
{
    Q_OBJECT
public:
    explicit UserImageActions(ElementsRepository* elements, QObject* parent = nullptr);

    // `onWritten` runs once the change is stored (not when it failed).
    void rename(const LibraryElement& element, const QString& name, std::function<void()> onWritten = {});
    void retag(const LibraryElement& element, const QStringList& tags, const QStringList& freeTags,
        std::function<void()> onWritten = {});
    void changeType(const LibraryElement& element, const QString& kind);
    void remove(const QString& id);
    // Deletes these images in turn; nothing while a bulk delete runs.
    void removeAll(QStringList ids);
    bool isDeleting() const { return m_deleting; }

signals:
    // An image was written or deleted.
    void changed();
    // A bulk delete ended; `failed` holds the ids still there.
    void bulkDeleteFinished(const QStringList& failed);

private:
    void writeBack(const LibraryElement& element, std::function<void()> onWritten);
    void removeNext(const QStringList& ids, int index, std::shared_ptr<QStringList> failed);

    ElementsRepository* m_elements;
    bool m_deleting = false;
};

} // namespace vellumo
