#pragma once

// The upper part of the editor's left panel: the "Outils" section that
// inserts elements (a photo or video zone, library images, a text, a shape
// from its menu, an emoji from the picker), then the canvas section with
// the alignment buttons. The panel also opens the image library dialog,
// for placing images or for choosing the canvas background; the dialog
// itself registers with the launcher, and the Image entry stays disabled
// until it has.

#include "controls/EmojiPicker.h"
#include "editor/launchers/PanelServices.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>

class QPushButton;
class QToolButton;

namespace vellumo {

class CanvasSection;
class ClickOutside;
class SelectionModel;
class TemplateModel;

class ToolsPanel : public QWidget
{
    Q_OBJECT
public:
    ToolsPanel(TemplateModel& document, SelectionModel& selection, const PanelServices& services,
        QWidget* parent = nullptr);
    ~ToolsPanel() override;

    QToolButton* photoZoneButton() const { return m_photoZone; }
    QToolButton* imageButton() const { return m_image; }
    QToolButton* textButton() const { return m_text; }
    QToolButton* shapeButton() const { return m_shape; }
    QToolButton* emojiButton() const { return m_emoji; }
    CanvasSection* canvasSection() const { return m_canvas; }

    bool isShapeMenuOpen() const { return m_shapeMenu != nullptr; }
    bool isEmojiPickerOpen() const { return m_emojiPicker != nullptr; }
    QFrame* shapeMenu() const { return m_shapeMenu; }
    EmojiPicker* emojiPicker() const { return m_emojiPicker; }
    // The shape menu's entries, in menu order.
    QList<QPushButton*> shapeMenuEntries() const;

    // Opens the image library: for placing images, or for the canvas
    // background when `pickBackground`.
    void openImageLibrary(bool pickBackground);
    bool isImageLibraryOpen() const { return m_libraryOpen; }
    bool libraryPicksBackground() const { return m_libraryPicksBackground; }

private:
    void toggleShapeMenu();
    void toggleEmojiPicker();
    void closeShapeMenu();
    void closeEmojiPicker();
    void refresh();

    TemplateModel& m_document;
    PanelServices m_services;
    QToolButton* m_photoZone = nullptr;
    QToolButton* m_image = nullptr;
    QToolButton* m_text = nullptr;
    QToolButton* m_shape = nullptr;
    QToolButton* m_emoji = nullptr;
    CanvasSection* m_canvas = nullptr;
    QPointer<QFrame> m_shapeMenu;
    QPointer<EmojiPicker> m_emojiPicker;
    ClickOutside* m_shapeOutside = nullptr;
    ClickOutside* m_emojiOutside = nullptr;
    bool m_libraryOpen = false;
    bool m_libraryPicksBackground = false;
};

} // namespace vellumo
