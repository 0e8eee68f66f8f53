#pragma once

// The requests links made that a screen has not consumed yet. The page root
// owns the one model, so the requests outlive changes between the home
// screen and the editor; each consumer clears or replaces what it handled.
// A new request replaces the pending one of its kind. Each field announces
// its changes (setting the value it already holds announces nothing).

#include "live/DeepLinkParser.h"
#include "live/MaskReference.h"

#include <QObject>
#include <QString>

#include <map>
#include <optional>

namespace vellumo {

// A mask the mask-to-edit flow is asked to bring into the editor.
struct PendingMaskImport
{
    MaskReference mask;
    // "png" from an import-mask link, "projet-introuvable" when an open
    // link's project is missing from the library.
    QString raison;
    friend bool operator==(const PendingMaskImport&, const PendingMaskImport&) = default;
};

// The engine masks a layout was opened from, so that publishing can
// replace them.
struct MasqueDOrigine
{
    QString templateId;
    QString eventId;
    std::map<CaptureMode, QString> maskIds;
    friend bool operator==(const MasqueDOrigine&, const MasqueDOrigine&) = default;
};

class DeepLinkModel : public QObject
{
    Q_OBJECT

public:
    explicit DeepLinkModel(QObject* parent = nullptr);

    const std::optional<PublishRequest>& pendingPublish() const { return m_pendingPublish; }
    const std::optional<QString>& pendingOpenProject() const { return m_pendingOpenProject; }
    const std::optional<PendingMaskImport>& pendingImportMasque() const { return m_pendingImportMasque; }
    const std::optional<MaskReference>& masqueDeSecours() const { return m_masqueDeSecours; }
    const std::optional<MasqueDOrigine>& masqueDOrigine() const { return m_masqueDOrigine; }

    void setPendingPublish(const PublishRequest& request);
    void clearPendingPublish();
    void setPendingOpenProject(const QString& projectId);
    void clearPendingOpenProject();
    // Nothing consumes the pending import.
    void setPendingImportMasque(const std::optional<PendingMaskImport>& request);
    void setMasqueDeSecours(const std::optional<MaskReference>& mask);
    void setMasqueDOrigine(const std::optional<MasqueDOrigine>& origin);

signals:
    void pendingPublishChanged();
    void pendingOpenProjectChanged();
    void pendingImportMasqueChanged();
    void masqueDeSecoursChanged();
    void masqueDOrigineChanged();

private:
    std::optional<PublishRequest> m_pendingPublish;
    std::optional<QString> m_pendingOpenProject;
    std::optional<PendingMaskImport> m_pendingImportMasque;
    std::optional<MaskReference> m_masqueDeSecours;
    std::optional<MasqueDOrigine> m_masqueDOrigine;
};

} // namespace vellumo
