// Editing a text in place: opened by a double-click, dropped by Escape,
// kept once when the field is left, Ctrl keys kept inside the field.

#include "StageFixtures.h"

#include "editor/canvas/StageTextEditor.h"
#include "kit/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Builds the 800 x 600 white stage the tests below use, with three elements: an editable text box
// spanning 100..500 x 100..220, a photo zone spanning 100..300 x 300..500, and a locked text
// spanning 500..700 x 300..400. The points the tests press fall inside one of these boxes.
Template textLayout()
{
    return stageLayout(800, 600, R"("backgroundColor":"#ffffff")", R"([
        {"id":"text","type":"text","x":100,"y":100,"width":400,"height":120,"content":"Bonjour","fontSize":40},
        {"id":"zone","type":"photo_zone","x":100,"y":300,"width":200,"height":200},
        {"id":"locked","type":"text","x":500,"y":300,"width":200,"height":100,"content":"Fixe","locked":true}
    ])");
}

} // namespace

TEST(TextEditing, EscapeDropsTheChanges)
{
    // The same steps run at half and double zoom, so the field's placement is checked against the
    // view's own mapping rather than against raw canvas pixels.
    for (double zoom : {0.5, 2.0}) {
        SCOPED_TRACE(zoom);
        StageBench b(textLayout(), zoom);
        QSignalSpy edited(&b.templates, &TemplateModel::documentEdited);
        // The history length is taken before opening the field, so the last check can prove that
        // Escape adds no undo step.
        const std::size_t steps = b.history.historyLength();
        b.doubleClick({300, 160});
        StageTextEditor* editor = b.stage->textEditor();
        ASSERT_TRUE(editor);
        // Opening the field selects the whole content, so the typed "Salut" replaces "Bonjour"
        // instead of being added to it.
        EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("Bonjour"));
        // Over the box at the zoom.
        EXPECT_EQ(editor->geometry(), b.stage->view().toScreen(QRectF(100, 100, 400, 120)).toAlignedRect());
        QTest::keyClicks(editor, QStringLiteral("Salut"));
        QTest::keyClick(editor, Qt::Key_Escape);
        // After Escape no text is being edited, the content is unchanged, no documentEdited signal
        // was sent and the history has the same length as before.
        EXPECT_FALSE(b.stage->editedTextId());
        EXPECT_EQ(b.element("text").stringOr("content", ""), "Bonjour");
        EXPECT_EQ(edited.count(), 0);
        EXPECT_EQ(b.history.historyLength(), steps);
    }
}

TEST(TextEditing, LeavingTheFieldKeepsTheTextInOneStep)
{
    StageBench b(textLayout(), 1);
    QSignalSpy edited(&b.templates, &TemplateModel::documentEdited);
    const std::size_t steps = b.history.historyLength();
    b.doubleClick({300, 160});
    StageTextEditor* editor = b.stage->textEditor();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, QStringLiteral("Salut"));
    // While editing, the text takes no drag.
    EXPECT_TRUE(b.stage->gestures().selectionFrames().empty());

    // A press elsewhere on the stage takes the focus: the text is stored.
    b.click({200, 400});
    // The press at (200, 400) lands on the zone. It closes the field, and the zone becomes the
    // only selection.
    EXPECT_FALSE(b.stage->editedTextId());
    EXPECT_EQ(b.element("text").stringOr("content", ""), "Salut");
    EXPECT_EQ(edited.count(), 1);
    // The five typed letters become a single history step, not one step per key.
    EXPECT_EQ(b.history.historyLength(), steps + 1);
    EXPECT_EQ(b.selected(), std::vector<std::string>{"zone"});

    // Left without a change: nothing is stored.
    b.doubleClick({300, 160});
    ASSERT_TRUE(b.stage->textEditor());
    // Moving focus back to the stage without any press also closes the field. The text is
    // unchanged, so the edit count stays at 1.
    b.stage->setFocus();
    EXPECT_FALSE(b.stage->editedTextId());
    EXPECT_EQ(edited.count(), 1);
}

TEST(TextEditing, AStageClosedWhileEditingKeepsTheTextOnce)
{
    StageBench b(textLayout(), 1);
    QSignalSpy edited(&b.templates, &TemplateModel::documentEdited);
    b.doubleClick({300, 160});
    ASSERT_TRUE(b.stage->textEditor());
    QTest::keyClicks(b.stage->textEditor(), QStringLiteral("Salut"));
    // Destroying the stage while the field is open still stores the typed text, and documentEdited
    // is sent exactly once.
    b.stage.reset();
    EXPECT_EQ(b.element("text").stringOr("content", ""), "Salut");
    EXPECT_EQ(edited.count(), 1);

    // Unchanged, it stores nothing.
    b.stage = std::make_unique<CanvasStage>(b.templates, b.selection, b.crop);
    b.stage->show();
    b.stage->editText("text");
    ASSERT_TRUE(b.stage->textEditor());
    b.stage.reset();
    EXPECT_EQ(edited.count(), 1);
}

TEST(TextEditing, CtrlKeysStayInTheField)
{
    StageBench b(textLayout(), 1);
    // A QShortcut with its default window context only fires in the active window, so the window
    // must be active before the Ctrl+Z checks mean anything.
    b.stage->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(b.stage.get()));
    int undoShortcuts = 0;
    // This Ctrl+Z shortcut stands for the document's undo. The counter shows whether the key
    // reached it.
    QShortcut undo(QKeySequence(Qt::CTRL | Qt::Key_Z), b.stage.get());
    QObject::connect(&undo, &QShortcut::activated, [&] { ++undoShortcuts; });
    QSignalSpy edited(&b.templates, &TemplateModel::documentEdited);

    b.doubleClick({300, 160});
    StageTextEditor* editor = b.stage->textEditor();
    ASSERT_TRUE(editor);
    // End drops the opening selection and puts the cursor after "Bonjour", so the typed "abc" is
    // appended.
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, QStringLiteral("abc"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Bonjourabc"));
    // Qt merges consecutive typing into one undo command, so a single Ctrl+Z in the field removes
    // all of "abc".
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    // The field's own undo, not the document's.
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Bonjour"));
    EXPECT_EQ(undoShortcuts, 0);
    EXPECT_EQ(edited.count(), 0);
    // Escape closes the field without storing, so the next check concerns only the key outside the
    // field.
    QTest::keyClick(editor, Qt::Key_Escape);

    // Outside the field the shortcut works as usual.
    b.stage->setFocus();
    // With focus on the stage, Ctrl+Z now reaches the shortcut.
    QTest::keyClick(b.stage.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undoShortcuts, 1);
}

TEST(TextEditing, OnlyAnEditableVisibleTextOpens)
{
    StageBench b(textLayout(), 1);
    b.doubleClick({600, 350});   // locked: the press reaches the canvas
    EXPECT_FALSE(b.stage->textEditor());
    b.doubleClick({200, 400});   // a zone
    EXPECT_FALSE(b.stage->textEditor());

    // The text hidden while edited: the field closes without storing.
    b.doubleClick({300, 160});
    ASSERT_TRUE(b.stage->textEditor());
    QTest::keyClicks(b.stage->textEditor(), QStringLiteral("x"));
    // Hiding the element through the model while it is being edited closes the field. The typed
    // "x" is dropped and the content stays "Bonjour".
    b.templates.updateElement("text", Patch().set("hidden", true));
    EXPECT_FALSE(b.stage->editedTextId());
    EXPECT_EQ(b.element("text").stringOr("content", ""), "Bonjour");
}

namespace {

// A line of the field as the stage's widget sees it.
struct FieldLine
{
    // Y of the line's baseline, in the stage widget's pixels.
    double baseline;
    // X where the line's ink begins, in the stage widget's pixels.
    double left;
    // Natural width of the line's text, in screen pixels.
    double width;
};

// Lists every laid-out line of the field, mapped from the field's document into stage widget
// coordinates so they can be compared with where the stage draws the same lines.
std::vector<FieldLine> fieldLines(StageTextEditor* editor, QWidget* stage)
{
    std::vector<FieldLine> lines;
    // This is the offset from the stage widget to the field's viewport. Document coordinates are
    // added to it.
    const QPoint origin = editor->viewport()->mapTo(stage, QPoint(0, 0));
    for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next()) {
        // This call is made only so the block gets laid out and block.layout() holds its lines.
        // Its returned rectangle is not used.
        editor->document()->documentLayout()->blockBoundingRect(block);
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            // The block position, plus the line's natural left edge and its top plus ascent, gives
            // the baseline point in document coordinates.
            const QPointF at = layout->position() + QPointF(line.naturalTextRect().left(), line.y() + line.ascent());
            // The scroll offset is subtracted so a scrolled field would report where the line
            // actually shows.
            lines.push_back({origin.y() + at.y() - editor->verticalScrollBar()->value(), origin.x() + at.x(),
                             line.naturalTextWidth()});
        }
    }
    return lines;
}

} // namespace

// For each alignment, border, zoom and theme, the field's lines must sit on the baselines, left
// edges and widths that layoutText gives the stage, within small tolerances.
TEST(TextEditing, TheFieldWritesTheLinesWhereTheStageDrawsThem)
{
    // Two wrapped lines of 48 px in an 80 px box: the block overflows it.
    const struct
    {
        // Label shown in the trace of a failing case.
        const char* name;
        // Extra JSON members added to the text element for this case.
        std::string fields;
    } cases[] = {
        {"centred", R"("textAlign":"center")"},
        {"left, top, with a border", R"("textAlign":"left","verticalAlign":"top","borderWidth":6,"borderColor":"#000")"},
        {"right, bottom", R"("textAlign":"right","verticalAlign":"bottom")"},
    };
    // Also under the program's style sheet, which gives every widget its
    // own font and colour.
    for (const char* theme : {"", "light"})
    for (const auto& c : cases)
        for (double zoom : {1.0, 0.5, 2.0}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(zoom) + " " + theme);
            // The empty theme name leaves the style sheet as it is. The "light" pass runs after
            // every unthemed pass.
            if (*theme)
                Theme::setTheme(QString::fromLatin1(theme));
            CanvasStage::Dependencies deps;
            // The stage and the face built below share one font family lookup, so both layouts
            // measure with the same font.
            deps.fontFamilies = defaultQtFamilies;
            StageBench b(stageLayout(800, 600, R"("backgroundColor":"#ffffff")",
                                     R"([{"id":"t","type":"text","x":200,"y":250,"width":400,"height":80,"fontSize":48,
                                          "color":"#7a4e2d","content":"Bonne fête Camille",)" + c.fields + "}]"),
                         zoom, deps);
            b.stage->editText("t");
            StageTextEditor* editor = b.stage->textEditor();
            ASSERT_TRUE(editor);
            QCoreApplication::processEvents();
            // The field takes the element's colour even under a style sheet, and its font scales
            // with the zoom: 48 px becomes 24 px at 0.5 and 96 px at 2, within 1 px.
            EXPECT_EQ(editor->palette().color(QPalette::Text), QColor("#7a4e2d"));
            EXPECT_NEAR(QFontInfo(editor->document()->defaultFont()).pixelSize(), 48 * zoom, 1);
            const QtTextFace face(defaultQtFamilies("Arial"), false, false);
            // Lays the element out with the stage's layoutText, using the field's current text.
            // Each stage line is then mapped to the screen and compared with the field's line.
            const auto expectStageLines = [&] {
                const Element& text = b.element("t");
                TextStyle style = TextStyle::of(text);
                style.content = editor->toPlainText();
                const TextLayout stage = layoutText(style, QRectF(text.x(), text.y(), text.width(), text.height()),
                                                    text.borderWidth(), face);
                const std::vector<FieldLine> field = fieldLines(editor, b.stage.get());
                ASSERT_EQ(field.size(), stage.lines.size());
                for (std::size_t i = 0; i < field.size(); ++i) {
                    SCOPED_TRACE(i);
                    const QPointF at = b.stage->view().toScreen(QPointF(stage.lines[i].left, stage.lines[i].baseline));
                    EXPECT_NEAR(field[i].baseline, at.y(), 1.0);
                    // The tolerance grows with line length: for a 300 px line at zoom 2 it is 1.5
                    // + 0.02 * 600 = 13.5 px.
                    EXPECT_NEAR(field[i].left, at.x(), 1.5 + 0.02 * stage.lines[i].width * zoom);
                    EXPECT_NEAR(field[i].width, stage.lines[i].width * zoom, 1 + 0.02 * stage.lines[i].width * zoom);
                    if (i > 0) {
                        // The pitch between baselines is 72, which is 1.5 times the 48 px font
                        // size, scaled by the zoom. At 0.5 that gives 36 px, within 0.6 px.
                        EXPECT_NEAR(field[i].baseline - field[i - 1].baseline, 72 * zoom, 0.6);
                    }
                }
            };
            expectStageLines();

            // More lines than the box holds: nothing scrolls, every line
            // keeps the place the stage gives it, and the field shows only
            // the box inside its border.
            QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(editor, Qt::Key_Return);
            QTest::keyClicks(editor, QStringLiteral("et Paul"));
            QTest::keyClick(editor, Qt::Key_Return);
            QTest::keyClicks(editor, QStringLiteral("2026"));
            // The field does not scroll to keep the cursor in view. Its lines stay where the stage
            // places them.
            EXPECT_EQ(editor->verticalScrollBar()->value(), 0);
            expectStageLines();
            const Element& text = b.element("t");
            const double border = text.borderWidth();
            // This is the box less the border on each side. With a 6 px border it is 206, 256, 388
            // x 68 in canvas units, and the field's mask must match it on screen.
            const QRectF inside(text.x() + border, text.y() + border, text.width() - 2 * border, text.height() - 2 * border);
            EXPECT_EQ(editor->mask().boundingRect().translated(editor->pos()),
                      b.stage->view().toScreen(inside).toAlignedRect());
            // Escape drops the added lines before this iteration's bench is destroyed.
            QTest::keyClick(editor, Qt::Key_Escape);
        }
    // Back to no style sheet, as the other tests here run.
    Theme::setTheme(QString::fromLatin1(Theme::DARK));
    qApp->setStyleSheet(QString());
}
