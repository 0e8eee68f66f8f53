#pragma once

// The foldable canvas section of the left panel: format, orientation and
// size, background, the two-cut strip, the editor's guides, then the
// alignment buttons. Folded, nothing below the header shows; the folded
// state is read once from local storage and written on each toggle.

#include "editor/launchers/PanelServices.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QToolButton;

namespace vellumo {

class AlignmentSection;
class BackgroundFillEditor;
class InfoTooltip;
class LocalStorage;
class NumberField;
class PastilleCouleur;
class SelectionModel;
class TemplateModel;

class CanvasSection : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char* COLLAPSED_KEY = "kestrane.canvasSectionCollapsed";

    // `pickBackgroundImage` opens the image library to choose the canvas
    // background (empty: no image choice); the folded state is kept in
    // `storage` (none: not kept).
    CanvasSection(TemplateModel& document, SelectionModel& selection, PipetteModel* pipette,
        std::function<void()> pickBackgroundImage, LocalStorage* storage, QWidget* parent = nullptr);

    bool isCollapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed);

    QToolButton* header() const { return m_header; }
    QComboBox* formatSelect() const { return m_format; }
    QToolButton* portraitButton() const { return m_portrait; }
    QToolButton* landscapeButton() const { return m_landscape; }
    NumberField* widthField() const { return m_width; }
    NumberField* heightField() const { return m_height; }
    QLabel* dimensionsLine() const { return m_dimensions; }
    BackgroundFillEditor* backgroundEditor() const { return m_background; }
    QWidget* twoCutRow() const { return m_twoCutRow; }
    QCheckBox* twoCutToggle() const { return m_twoCut; }
    QCheckBox* twoCutMirrorToggle() const { return m_twoCutMirror; }
    QWidget* marginsRow() const { return m_marginsRow; }
    QCheckBox* marginsToggle() const { return m_showMargins; }
    NumberField* marginSizeField() const { return m_marginSize; }
    PastilleCouleur* marginColour() const { return m_marginColor; }
    QCheckBox* gridToggle() const { return m_showGrid; }
    NumberField* gridSpacingField() const { return m_gridSpacing; }
    PastilleCouleur* gridColour() const { return m_gridColor; }
    QCheckBox* zoneOutlineToggle() const { return m_zoneOutline; }
    AlignmentSection* alignment() const { return m_alignment; }
    QWidget* content() const { return m_content; }

private:
    void build(PipetteModel* pipette, const std::function<void()>& pickBackgroundImage);
    void fillFormats();
    void refresh();
    void chooseFormat();

    TemplateModel& m_document;
    bool m_collapsed = false;
    ContentType m_formatsFor = ContentType::Layout;
    bool m_formatsFilled = false;

    QToolButton* m_header = nullptr;
    QWidget* m_content = nullptr;
    QComboBox* m_format = nullptr;
    QWidget* m_orientationRow = nullptr;
    QToolButton* m_portrait = nullptr;
    QToolButton* m_landscape = nullptr;
    QWidget* m_customRow = nullptr;
    NumberField* m_width = nullptr;
    NumberField* m_height = nullptr;
    QLabel* m_dimensions = nullptr;
    BackgroundFillEditor* m_background = nullptr;
    QWidget* m_twoCutRow = nullptr;
    QCheckBox* m_twoCut = nullptr;
    QCheckBox* m_twoCutMirror = nullptr;
    QWidget* m_marginsRow = nullptr;
    QCheckBox* m_showMargins = nullptr;
    NumberField* m_marginSize = nullptr;
    PastilleCouleur* m_marginColor = nullptr;
    QCheckBox* m_showGrid = nullptr;
    NumberField* m_gridSpacing = nullptr;
    PastilleCouleur* m_gridColor = nullptr;
    QCheckBox* m_zoneOutline = nullptr;
    AlignmentSection* m_alignment = nullptr;
};

} // namespace vellumo
