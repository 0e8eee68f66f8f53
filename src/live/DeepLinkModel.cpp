/*
 * Holds the link requests no screen has consumed yet as optional fields. Every setter and clear
 * goes through assign, so a field's changed signal is emitted only when the stored value really
 * differs. Setting or clearing a field to the value it already holds stays silent.
 */
#include "live/DeepLinkModel.h"

namespace vellumo {

namespace {

// Stores `value` and answers whether it changed.
template <typename T>
bool assign(std::optional<T>& field, const std::optional<T>& value)
{
    // Uses std::optional's equality: two empty values are equal, and a value differs from empty;
    // the structs compare member by member through their defaulted operator==.
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

DeepLinkModel::DeepLinkModel(QObject* parent)
    : QObject(parent)
{
}

void DeepLinkModel::setPendingPublish(const PublishRequest& request)
{
    if (assign(m_pendingPublish, std::optional(request)))
        emit pendingPublishChanged();
}

void DeepLinkModel::clearPendingPublish()
{
    // Clearing a request that is already empty emits nothing, so consumers may clear without
    // checking first.
    if (assign(m_pendingPublish, std::optional<PublishRequest>()))
        emit pendingPublishChanged();
}

void DeepLinkModel::setPendingOpenProject(const QString& projectId)
{
    if (assign(m_pendingOpenProject, std::optional(projectId)))
        emit pendingOpenProjectChanged();
}

void DeepLinkModel::clearPendingOpenProject()
{
    if (assign(m_pendingOpenProject, std::optional<QString>()))
        emit pendingOpenProjectChanged();
}

void DeepLinkModel::setPendingImportMasque(const std::optional<PendingMaskImport>& request)
{
    if (assign(m_pendingImportMasque, request))
        emit pendingImportMasqueChanged();
}

// An empty optional removes the fallback mask, and emits only if one was held.
void DeepLinkModel::setMasqueDeSecours(const std::optional<MaskReference>& mask)
{
    if (assign(m_masqueDeSecours, mask))
        emit masqueDeSecoursChanged();
}

void DeepLinkModel::setMasqueDOrigine(const std::optional<MasqueDOrigine>& origin)
{
    if (assign(m_masqueDOrigine, origin))
        emit masqueDOrigineChanged();
}

} // namespace vellumo

#include "moc_DeepLinkModel.cpp"
