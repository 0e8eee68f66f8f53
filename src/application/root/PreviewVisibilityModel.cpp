/*
 * Holds the previews flag, read from local storage once when the model is built; each toggle flips
 * it, writes it back, then signals it.
 */
#include "application/root/PreviewVisibilityModel.h"

#include "platform/LocalStorage.h"

namespace vellumo {

PreviewVisibilityModel::PreviewVisibilityModel(LocalStorage& storage, QObject* parent)
    : QObject(parent)
    , m_storage(storage)
    , m_show(storage.getItem(QString::fromLatin1(STORAGE_KEY)) != QStringLiteral("false"))
{
}

void PreviewVisibilityModel::togglePreviews()
{
    m_show = !m_show;
    // Stored before the signal, so a listener that reads storage already finds the new value.
    m_storage.setItem(QString::fromLatin1(STORAGE_KEY), m_show ? QStringLiteral("true") : QStringLiteral("false"));
    emit showPreviewsChanged(m_show);
}

} // namespace vellumo

#include "moc_PreviewVisibilityModel.cpp"
