// The editor's keyboard shortcuts, pressed through Qt's key events on a
// widget nested in the editor's window.

#include "StageFixtures.h"

#include "controls/ShortcutsModal.h"
#include "editor/canvas/EditorShortcuts.h"
#include "kit/OverlayHost.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>

namespace vellumo::test {
namespace {

// Counts the presses that reach it, modifier keys aside: a key the
// shortcuts consumed never does.
class KeyTarget : public QWidget
{
public:
    using QWidget::QWidget;
    // Tests compare this with the number of keys expected to get past the shortcuts.
    // QTest::keyClick also presses each modifier key it is given, which is why those are not
    // counted.
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() != Qt::Key_Control && event->key() != Qt::Key_Shift && event->key() != Qt::Key_Alt
            && event->key() != Qt::Key_Meta)
            ++presses;
        // Ignoring the press lets it continue to the panel and then the window, as an unhandled
        // key would, so shortcuts listening on the window still see it.
        event->ignore();
    }
};

// A shown window holds a panel with the focusable KeyTarget, then a line edit and a spin box, and
// has EditorShortcuts on it. The project actions and the help callback count into calls by name.
struct ShortcutsBench
{
    // There are five elements; "locked" and "hidden" let Select All and Delete be seen skipping
    // them. The models take no parent, and templates is built from history and selection, which is
    // why those members are declared before it.
    explicit ShortcutsBench(bool canImport = true)
        : history(stageLayout(1200, 1800, "", R"([
              {"id": "a", "type": "shape", "x": 100, "y": 100, "width": 100, "height": 100, "zIndex": 1},
              {"id": "b", "type": "shape", "x": 300, "y": 100, "width": 100, "height": 100, "zIndex": 2},
              {"id": "c", "type": "shape", "x": 500, "y": 100, "width": 100, "height": 100, "zIndex": 3},
              {"id": "locked", "type": "shape", "x": 100, "y": 500, "width": 100, "height": 100, "zIndex": 4, "locked": true},
              {"id": "hidden", "type": "shape", "x": 300, "y": 500, "width": 100, "height": 100, "zIndex": 5, "hidden": true}])"),
              nullptr)
        , selection(nullptr)
        , templates(history, selection, nullptr)
        , crop(nullptr)
    {
        auto* column = new QVBoxLayout(&window);
        auto* panel = new QWidget(&window);
        target = new KeyTarget(panel);
        target->setFocusPolicy(Qt::StrongFocus);
        field = new QLineEdit(&window);
        spin = new QSpinBox(&window);
        column->addWidget(panel);
        column->addWidget(field);
        column->addWidget(spin);

        listen(canImport);
        window.resize(400, 300);
        window.show();
        QCoreApplication::processEvents();
    }

    // (Again) starts the shortcuts of the window.
    void listen(bool canImport = true)
    {
        // Deleting first leaves only one EditorShortcuts on the window. On the first call the
        // pointer is null and delete does nothing.
        delete shortcuts;
        EditorProjectActions actions;
        actions.saveProject = [this] { ++calls["save"]; };
        actions.duplicateProject = [this] { ++calls["duplicateProject"]; };
        // Without canImport the import action stays unset, and Ctrl+O must then record nothing.
        if (canImport)
            actions.importProject = [this] { ++calls["open"]; };
        actions.newProject = [this] { ++calls["new"]; };
        // Tests compare the whole calls map, so a shortcut that ran a second action, or ran one
        // twice, fails them.
        shortcuts = new EditorShortcuts(&window, templates, selection, history, crop, std::move(actions),
            [this] { ++calls["showShortcuts"]; });
    }

    // Presses go straight to the given widget, target by default, rather than to whatever has
    // focus. The int is cast because the test tables hold keys as int.
    void press(int key, Qt::KeyboardModifiers mods = {}, QWidget* on = nullptr)
    {
        QTest::keyClick(on ? on : target, Qt::Key(key), mods);
    }
    void type(char c, QWidget* on = nullptr) { QTest::keyClick(on ? on : target, c); }

    const Template& doc() const { return templates.currentTemplate(); }
    QPointF at(const std::string& id) const
    {
        const Element& e = *doc().findElement(id);
        return {e.x(), e.y()};
    }

    HistoryModel history;
    SelectionModel selection;
    TemplateModel templates;
    CropModeModel crop;
    QWidget window;
    KeyTarget* target = nullptr;
    QLineEdit* field = nullptr;
    QSpinBox* spin = nullptr;
    EditorShortcuts* shortcuts = nullptr;
    // Calls per action name. An action that never ran has no key, so an untouched bench has an
    // empty map.
    std::map<std::string, int> calls;
};

TEST(EditorShortcuts, ProjectKeysRunTheirActionOnly)
{
    struct Case
    {
        int key;
        Qt::KeyboardModifiers mods;
        const char* action;
    };
    for (const Case& c : {
             Case {Qt::Key_S, Qt::ControlModifier, "save"},
             Case {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "duplicateProject"},
             Case {Qt::Key_O, Qt::ControlModifier, "open"},
             Case {Qt::Key_N, Qt::ControlModifier, "new"},
         }) {
        // A fresh bench per case makes the expected map exactly one call of that action;
        // Ctrl+Shift+S running save as well would fail it.
        ShortcutsBench bench;
        bench.press(c.key, c.mods);
        EXPECT_EQ(bench.calls, (std::map<std::string, int> {{c.action, 1}})) << c.action;
        EXPECT_EQ(bench.target->presses, 0) << c.action << " is consumed";
    }
    // Meta is not the primary modifier here, and Alt+S is nothing.
    ShortcutsBench bench;
    bench.press(Qt::Key_S, Qt::MetaModifier);
    bench.press(Qt::Key_S, Qt::AltModifier);
    bench.press(Qt::Key_S);
    EXPECT_TRUE(bench.calls.empty());
    EXPECT_EQ(bench.target->presses, 3);

    // Ctrl+O without an import action runs nothing; only the empty calls map is checked here.
    ShortcutsBench noImport(false);
    noImport.press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(noImport.calls.empty());
}

TEST(EditorShortcuts, QuestionMarkOpensTheHelpAndKeepsTheKey)
{
    ShortcutsBench bench;
    // '?' opens the help yet still reaches the target, giving one counted press.
    bench.type('?');
    EXPECT_EQ(bench.calls["showShortcuts"], 1) << "once, though the press went up through the parents";
    EXPECT_EQ(bench.target->presses, 1);
    // With Control (sent with no delay), or with Alt (sent as a raw event carrying the text "?"),
    // the key opens no help.
    QTest::keyClick(bench.target, Qt::Key_Question, Qt::ControlModifier, 0);
    QKeyEvent withAlt(QEvent::KeyPress, Qt::Key_Question, Qt::AltModifier, QStringLiteral("?"));
    QCoreApplication::sendEvent(bench.target, &withAlt);
    EXPECT_EQ(bench.calls["showShortcuts"], 1);
}

TEST(EditorShortcuts, EditKeysFollowTheSelection)
{
    ShortcutsBench bench;
    // Nothing selected: copy and duplicate pass, paste of an empty clipboard changes nothing.
    bench.press(Qt::Key_C, Qt::ControlModifier);
    bench.press(Qt::Key_D, Qt::ControlModifier);
    // Copy and duplicate pass unconsumed, giving the two presses this count keeps until the end of
    // the test.
    EXPECT_EQ(bench.target->presses, 2);
    EXPECT_TRUE(bench.templates.clipboard().empty());

    bench.selection.setSelectedElementIds({"a"});
    // With "a" selected, copy puts one element in the clipboard. Paste adds it (5 to 6), and
    // duplicate adds a copy of the selection (6 to 7).
    bench.press(Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(bench.templates.clipboard().size(), 1u);
    bench.press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(bench.doc().elements.size(), 6u);
    bench.press(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(bench.doc().elements.size(), 7u);

    // Two undos go back from 7 to 6 to 5. Ctrl+Y redoes to 6, and Ctrl+Shift+Z redoes the
    // duplicate back to 7.
    bench.press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(bench.doc().elements.size(), 6u);
    bench.press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(bench.doc().elements.size(), 5u);
    bench.press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(bench.doc().elements.size(), 6u);
    bench.press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(bench.doc().elements.size(), 7u) << "Ctrl+Shift+Z redoes";
    // Still two, because every edit key pressed since the selection was made was consumed.
    EXPECT_EQ(bench.target->presses, 2);
}

TEST(EditorShortcuts, DeleteTakesOnlyThePrimaryAndNeverALockedOne)
{
    for (int key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        ShortcutsBench bench;
        // The first id of the selection is the primary, so only "b" goes; "a" and "c" stay
        // although they are selected.
        bench.selection.setSelectedElementIds({"b", "a", "c"});
        bench.press(key);
        EXPECT_EQ(bench.doc().findElement("b"), nullptr);
        EXPECT_NE(bench.doc().findElement("a"), nullptr);
        EXPECT_NE(bench.doc().findElement("c"), nullptr);

        // With the locked element as primary, nothing is deleted even though "a" is selected too,
        // so the count stays at 4.
        bench.selection.setSelectedElementIds({"locked", "a"});
        bench.press(key);
        EXPECT_EQ(bench.doc().elements.size(), 4u);
        EXPECT_EQ(bench.history.historyLength(), 2u);

        bench.selection.clearSelection();
        bench.press(key);
        EXPECT_EQ(bench.target->presses, 1) << "without a selection the key passes";
    }
}

TEST(EditorShortcuts, SelectionKeys)
{
    ShortcutsBench bench;
    bench.press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(bench.selection.selectedElementIds(), (std::vector<std::string> {"a", "b", "c"}))
        << "visible and editable only";

    bench.press(Qt::Key_Escape);
    EXPECT_TRUE(bench.selection.selectedElementIds().empty());
    EXPECT_EQ(bench.target->presses, 1) << "Escape keeps its usual effect";

    bench.selection.setSelectedElementIds({"a"});
    struct Move
    {
        int key;
        Qt::KeyboardModifiers mods;
        QPointF to;
    };
    // Starting from (100, 100), Right and Down move one unit each, to (101, 101). With Shift the
    // step is ten: Left goes to 91, then Up goes to 91.
    for (const Move& m : {Move {Qt::Key_Right, {}, {101, 100}}, Move {Qt::Key_Down, {}, {101, 101}},
             Move {Qt::Key_Left, Qt::ShiftModifier, {91, 101}}, Move {Qt::Key_Up, Qt::ShiftModifier, {91, 91}}}) {
        bench.press(m.key, m.mods);
        EXPECT_EQ(bench.at("a"), m.to);
    }
    bench.selection.clearSelection();
    bench.press(Qt::Key_Right);
    // The two counted presses are Escape and this Right with nothing selected.
    EXPECT_EQ(bench.target->presses, 2) << "arrows without a selection pass";
}

TEST(EditorShortcuts, NothingActsInFieldsWhileCroppingOrUnderADialog)
{
    ShortcutsBench bench;
    bench.selection.setSelectedElementIds({"a"});
    // Each press goes to the line edit or the spin box, not to target; none may run an action or
    // delete "a".
    bench.press(Qt::Key_S, Qt::ControlModifier, bench.field);
    bench.type('?', bench.field);
    bench.press(Qt::Key_Delete, {}, bench.spin);
    bench.press(Qt::Key_A, Qt::ControlModifier, bench.field);
    EXPECT_TRUE(bench.calls.empty());
    // The '?' was typed into the field, so the key kept its text-editing effect there.
    EXPECT_EQ(bench.field->text(), QStringLiteral("?"));
    EXPECT_EQ(bench.doc().elements.size(), 5u);

    // While "a" is being cropped, Delete and Ctrl+Z change nothing; cropping ends before the
    // dialog part.
    bench.crop.setCroppingElementId(std::string("a"));
    bench.press(Qt::Key_Delete);
    bench.press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(bench.doc().elements.size(), 5u);
    bench.crop.setCroppingElementId(std::nullopt);

    // A confirmation open over the editor: Delete must not delete behind it.
    auto* dialog = new ShortcutsModal({});
    // topModal being non-null confirms the dialog sits over the window before any key is sent.
    dialog->openOver(&bench.window);
    QCoreApplication::processEvents();
    ASSERT_NE(OverlayHost::find(&bench.window)->topModal(), nullptr);
    // An editor that started listening after the dialog opened hears keys
    // before the dialog does.
    bench.listen();
    // Delete, with "a" still selected, and Ctrl+S both stay inert while the modal is on top.
    bench.press(Qt::Key_Delete);
    bench.press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(bench.doc().elements.size(), 5u);
    EXPECT_TRUE(bench.calls.empty());

    // Once the dialog is dismissed and events are processed, the same listener deletes the
    // selected "a", taking the count from 5 to 4.
    dialog->dismiss();
    QCoreApplication::processEvents();
    bench.press(Qt::Key_Delete);
    EXPECT_EQ(bench.doc().elements.size(), 4u) << "acts again once the dialog is gone";
}

} // namespace
} // namespace vellumo::test
