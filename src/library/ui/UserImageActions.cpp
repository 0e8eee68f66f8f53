/*
 * Edits the user's images by copying the element, changing fields on the copy and writing it
 * through `upsertElement`. `changed` is emitted only after a write or delete succeeds; failures
 * are only logged. A bulk delete walks the ids one at a time, starting the next delete only when
 * the previous one settles. It collects the failed ids in a shared list that `bulkDeleteFinished`
 * reports, and `m_deleting` refuses a second bulk run meanwhile.
 */
#include "library/ui/UserImageActions.h"

#include "core/Futures.h"
#include "library/ElementsRepository.h"
#include "library/ImageUtilities.h"

namespace vellumo {

LibraryElement retypedElement(const LibraryElement& element, const QString& kind)
{
    LibraryElement retyped = element;
    retyped.kind = kind;
    // Only a background gets an orientation, taken from its dimensions, with a missing width or
    // height read as 0. Any other kind has its orientation cleared.
    retyped.orientation = kind == QLatin1String(ELEMENT_KIND_BACKGROUND)
        ? orientationOf(element.width.value_or(0), element.height.value_or(0))
        : std::nullopt;
    return retyped;
}

UserImageActions::UserImageActions(ElementsRepository* elements, QObject* parent)
    : QObject(parent)
    , m_elements(elements)
{
}

void UserImageActions::writeBack(const LibraryElement& element, std::function<void()> onWritten)
{
    whenSettled(m_elements->upsertElement(element), this,
        [this, onWritten] {
            // `onWritten` runs before `changed`, so the caller's step happens before listeners
            // refresh.
            if (onWritten)
                onWritten();
            emit changed();
        },
        [id = element.id](std::exception_ptr error) {
            qWarning().noquote() << QStringLiteral("[ImageLibraryModal] Enregistrement échoué pour") << id << errorMessage(error);
        });
}

void UserImageActions::rename(const LibraryElement& element, const QString& name, std::function<void()> onWritten)
{
    LibraryElement renamed = element;
    renamed.name = name;
    writeBack(renamed, std::move(onWritten));
}

void UserImageActions::retag(
    const LibraryElement& element, const QStringList& tags, const QStringList& freeTags, std::function<void()> onWritten)
{
    LibraryElement tagged = element;
    tagged.tags = tags;
    tagged.free_tags = freeTags;
    writeBack(tagged, std::move(onWritten));
}

void UserImageActions::changeType(const LibraryElement& element, const QString& kind)
{
    // Setting the same kind writes nothing.
    if (element.kind == kind)
        return;
    writeBack(retypedElement(element, kind), {});
}

void UserImageActions::remove(const QString& id)
{
    whenSettled(m_elements->deleteUserElement(id), this, [this] { emit changed(); },
        [id](std::exception_ptr error) {
            qWarning().noquote() << QStringLiteral("[ImageLibraryModal] Suppression échouée pour") << id << errorMessage(error);
        });
}

void UserImageActions::removeAll(QStringList ids)
{
    if (m_deleting)
        return;
    m_deleting = true;
    removeNext(ids, 0, std::make_shared<QStringList>());
}

void UserImageActions::removeNext(const QStringList& ids, int index, std::shared_ptr<QStringList> failed)
{
    // An empty list ends at once: `m_deleting` is reset and `bulkDeleteFinished` reports no
    // failures.
    if (index >= ids.size()) {
        m_deleting = false;
        emit bulkDeleteFinished(*failed);
        return;
    }
    const QString id = ids[index];
    whenSettled(m_elements->deleteUserElement(id), this, [this, ids, index, failed] { removeNext(ids, index + 1, failed); },
        [this, ids, index, id, failed](std::exception_ptr error) {
            qWarning().noquote() << QStringLiteral("[ImageLibraryModal] Suppression groupée échouée pour") << id
                                 << errorMessage(error);
            *failed << id;
            removeNext(ids, index + 1, failed);
        });
}

} // namespace vellumo

#include "moc_UserImageActions.cpp"
