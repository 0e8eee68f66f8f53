#pragma once

// Whether the editor's stage shows the sample photos in the photo zones.
// The editor's toolbar toggles it and the stage reads it; the choice is kept
// between starts in local storage ("true" or "false" under
// "vellumo.showPreviews"; anything but "false" reads as on).

#include <QObject>

namespace vellumo {

class PreviewVisibilityModel : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* STORAGE_KEY = "vellumo.showPreviews";

    // Reads the stored choice.
    explicit PreviewVisibilityModel(QObject* parent = nullptr);

    bool showPreviews() const { return m_show; }
    // Flips the choice and stores it.
    void togglePreviews();

signals:
    void showPreviewsChanged(bool show);

private:
    bool m_show = true;
};

} // namespace vellumo
