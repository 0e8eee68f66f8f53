#pragma once

// The two screens the program shows until the home screen and the editor
// page are built: a home screen that starts a project, and an editor that
// shows the document under edit (on the editor's stage once there is one).

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace vellumo {

class PreviewVisibilityModel;
class TemplateModel;

class HomeStandIn : public QWidget
{
    Q_OBJECT
public:
    // `newProject` runs on the "new project" button.
    HomeStandIn(std::function<void()> newProject, QWidget* parent = nullptr);

    QPushButton* newProjectButton() const { return m_newProject; }

private:
    QPushButton* m_newProject = nullptr;
};

class EditorStandIn : public QWidget
{
    Q_OBJECT
public:
    // Makes the editor's stage over the page root's models, as a child of
    // `parent`; empty: the document's canvas is drawn in its place.
    using StageFactory = std::function<QWidget*(QWidget* parent)>;

    // `goHome` runs on the "home" button.
    EditorStandIn(TemplateModel& document, std::function<void()> goHome, PreviewVisibilityModel& previews,
        const StageFactory& stage, QWidget* parent = nullptr);

    QPushButton* homeButton() const { return m_home; }
    QPushButton* previewsButton() const { return m_previews; }
    QWidget* stage() const { return m_stage; }

private:
    void refresh();

    TemplateModel& m_document;
    QPushButton* m_home = nullptr;
    QPushButton* m_previews = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_size = nullptr;
    QWidget* m_stage = nullptr;
};

} // namespace vellumo
