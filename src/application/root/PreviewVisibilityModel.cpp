#include "application/root/PreviewVisibilityModel.h"

#include "platform/LocalStorage.h"

namespace vellumo {

PreviewVisibilityModel::PreviewVisibilityModel(QObject* parent)
    : QObject(parent)
    , m_show(LocalStorage::getItem(QString::fromLatin1(STORAGE_KEY)) != QStringLiteral("false"))
{
}

void PreviewVisibilityModel::togglePreviews()
{
    m_show = !m_show;
    LocalStorage::setItem(QString::fromLatin1(STORAGE_KEY), m_show ? QStringLiteral("true") : QStringLiteral("false"));
    emit showPreviewsChanged(m_show);
}

} // namespace vellumo
