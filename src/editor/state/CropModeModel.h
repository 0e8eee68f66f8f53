#pragma once

// Which image, if any, has its crop edited on the stage.

#include <QObject>

#include <optional>
#include <string>

namespace vellumo {

class CropModeModel : public QObject
{
    Q_OBJECT
public:
    explicit CropModeModel(QObject* parent);

    const std::optional<std::string>& croppingElementId() const { return m_id; }
    void setCroppingElementId(std::optional<std::string> id);

signals:
    void croppingElementIdChanged();

private:
    std::optional<std::string> m_id;
};

} // namespace vellumo
