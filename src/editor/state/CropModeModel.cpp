/*
 * Holds the id of the image whose crop is being edited, and emits croppingElementIdChanged only
 * when that id actually changes.
 */
#include "editor/state/CropModeModel.h"

namespace vellumo {

CropModeModel::CropModeModel(QObject* parent)
    : QObject(parent)
{
}

void CropModeModel::setCroppingElementId(std::optional<std::string> id)
{
    if (id == m_id)
        return;
    m_id = std::move(id);
    emit croppingElementIdChanged();
}

} // namespace vellumo

#include "moc_CropModeModel.cpp"
