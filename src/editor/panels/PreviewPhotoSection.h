#pragma once

// The sample photo shown in a photo zone while designing: a theme and a
// number of people choose the candidates, one click takes one, a photo of
// the user's own can be uploaded, and the preview can be removed. The
// theme, the people count and the candidates are the section's own and are
// not stored.

#include "editor/launchers/PanelServices.h"
#include "editor/panels/PropertySection.h"

#include <QByteArray>

#include <array>
#include <optional>

class QLabel;
class QPushButton;
class QGridLayout;
class QToolButton;

namespace vellumo {

class PreviewPhotoSection : public PropertySection
{
    Q_OBJECT
public:
    PreviewPhotoSection(TemplateModel& document, const Element& element, PreviewPhotoSource photos,
        DialogService* dialogs, QWidget* parent);
    void show(const Element& element) override;
    // Another zone: the theme, the people and the candidates start afresh.
    void retarget(const Element& element) override;

    QToolButton* themeButton(int index) const { return m_themes[size_t(index)]; }
    QToolButton* peopleButton(int index) const { return m_people[size_t(index)]; }
    // The candidate buttons, in the order listed.
    QList<QToolButton*> candidateButtons() const { return m_candidateButtons; }
    QPushButton* uploadButton() const { return m_upload; }
    QPushButton* removeButton() const { return m_remove; }

    void chooseCandidate(const std::string& id);
    // Reads, scales and encodes an uploaded file off the interface thread,
    // then commits it; an unreadable file changes nothing.
    void uploadFile(const QString& path);

    // The upload's encoding: oriented, scaled down to 1,600 px at most on
    // its longer side, JPEG at quality 82, as a data URL. Empty when the
    // bytes are not a readable image.
    static std::optional<std::string> encodeUpload(const QByteArray& bytes);

signals:
    // The candidates of the latest request are shown (tests wait for it).
    void candidatesShown();
    // An upload ended, committed or not.
    void uploadFinished();

private:
    void requestCandidates();
    void showCandidates();
    void chooseFile();

    PreviewPhotoSource m_photos;
    DialogService* m_dialogs;
    int m_theme = 1;       // "wedding"
    int m_peopleIndex = 1; // 2 people
    double m_width = -1;
    double m_height = -1;
    quint64 m_request = 0;
    std::vector<PreviewCandidate> m_candidates;
    std::array<QToolButton*, PREVIEW_THEMES.size()> m_themes {};
    std::array<QToolButton*, PREVIEW_PEOPLE_COUNTS.size()> m_people {};
    QWidget* m_candidateBox;
    QGridLayout* m_candidateGrid;
    QList<QToolButton*> m_candidateButtons;
    QPushButton* m_upload;
    QPushButton* m_remove;
};

} // namespace vellumo
