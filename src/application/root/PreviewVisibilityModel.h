#pragma once

// Whether the editor's stage shows the sample photos in the photo zones.
// The editor's toolbar toggles it and the stage reads it; the choice is kept
// between starts in the page's local storage ("true" or "false" under
// "vellumo.showPreviews"; anything but "false" reads as on).

#include <QObject>

namespace vellumo {

class LocalStorage;

class PreviewVisibilityModel : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* STORAGE_KEY = "vellumo.showPreviews";

    // Reads the choice stored in `storage`, which outlives the model.
    explicit PreviewVisibilityModel(LocalStorage& storage, QObject* parent = nullptr);

    bool showPreviews() const { return m_show; }
    // Flips the choice and stores it.
    void togglePreviews();

signals:
    void showPreviewsChanged(bool show);

private:
    LocalStorage& m_storage;
    bool m_show = true;
};

} // namespace vellumo
