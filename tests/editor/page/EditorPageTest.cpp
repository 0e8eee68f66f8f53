// The editor page's layout and what it passes on.

#include "editor/page/EditorPage.h"
#include "kit/PageScroller.h"

#include "controls/ShortcutsModal.h"
#include "editor/canvas/CanvasViewport.h"
#include "editor/canvas/ZoomModel.h"
#include "editor/panels/LayerRow.h"
#include "editor/panels/LayersPanel.h"
#include "editor/panels/PropertiesPanel.h"
#include "editor/panels/ToolsPanel.h"
#include "editor/state/CropModeModel.h"
#include "kit/I18n.h"
#include "kit/Toast.h"
#include "kit/ToastSlot.h"
#include "support/EditorDocument.h"
#include "support/LogCapture.h"
#include "support/Translations.h"

#include <QBuffer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vellumo::test {
namespace {

// Test bench: a 1200 x 1800 document, by default with one 200 x 200 shape "a", shown in an
// EditorPage at 1400 x 900. One event pass lets the layout settle before a test reads any
// geometry.
struct PageBench : EditorDocument
{
    explicit PageBench(EditorPage::ToolbarFactory toolbar = {}, bool galerie = false,
        std::vector<Json> elements = {elementRecord("a", "shape", 1, Json {{"width", 200}, {"height", 200}})})
        : EditorDocument(makeTemplate(Json {{"width", 1200}, {"height", 1800}}, std::move(elements)))
        , crop(nullptr)
    {
        // The crop model is a member set up in the initialiser list, so it exists before the
        // context takes it. The model, selection and history come from the EditorDocument base.
        EditorPage::Context context(model, selection, history, crop);
        context.toolbar = std::move(toolbar);
        // Texture loads resolve at once to a null image, so nothing waits on a file. Unavailable
        // fonds are reported to nobody.
        context.stage.loadTexture = [](const QString&, const QString&, int) { return QtFuture::makeReadyFuture(QImage()); };
        context.stage.reportFondUnavailable = [](const QString&, const QString&) {};
        page = std::make_unique<EditorPage>(std::move(context), galerie);
        page->resize(1400, 900);
        page->show();
        QCoreApplication::processEvents();
    }

    CropModeModel crop;
    // Declared after `crop`, so the page is destroyed first, before the crop model and the base
    // document it was built on.
    std::unique_ptr<EditorPage> page;
};

TEST(EditorPage, ToolbarOverThreeColumns)
{
    bool passedGalerie = false;
    // The factory is handed the parent and the galerie flag. The flag is recorded, and the
    // returned label is named "bar" so the test can tell its own widget sits in the toolbar's
    // place.
    PageBench bench([&](QWidget* parent, bool galerie) -> QWidget* {
        passedGalerie = galerie;
        auto* bar = new QLabel(QStringLiteral("bar"), parent);
        bar->setObjectName(QStringLiteral("bar"));
        return bar;
    }, true);
    EditorPage& page = *bench.page;
    EXPECT_TRUE(passedGalerie);
    EXPECT_EQ(page.toolbar()->objectName(), QStringLiteral("bar"));

    const QRect bar = page.toolbar()->geometry();
    // The panels sit inside their columns, so mapTo gives their rectangles in page coordinates,
    // ready to compare with the toolbar and viewport.
    const QRect tools(page.toolsPanel()->mapTo(&page, QPoint()), page.toolsPanel()->size());
    const QRect layers(page.layersPanel()->mapTo(&page, QPoint()), page.layersPanel()->size());
    const QRect viewport = page.viewport()->geometry();
    const QRect properties(page.propertiesPanel()->mapTo(&page, QPoint()), page.propertiesPanel()->size());

    EXPECT_EQ(bar.top(), 0);
    EXPECT_EQ(bar.width(), 1400);
    EXPECT_GE(tools.top(), bar.bottom());
    EXPECT_EQ(tools.left(), 0);
    // The columns keep their widths; their panels stop short of the edge
    // each column draws along the canvas.
    EXPECT_EQ(page.leftScroll()->parentWidget()->width(), EditorPage::LEFT_WIDTH);
    // The tools panel is one pixel narrower than its column: the column keeps its last pixel
    // column for the edge it draws along the canvas.
    EXPECT_EQ(tools.width(), EditorPage::LEFT_WIDTH - 1);
    EXPECT_GE(layers.top(), tools.bottom()) << "the layers under the tools";
    EXPECT_GE(layers.height(), LayersPanel::LEAST_HEIGHT);
    EXPECT_EQ(viewport.left(), EditorPage::LEFT_WIDTH);
    EXPECT_EQ(viewport.width(), 1400 - EditorPage::LEFT_WIDTH - EditorPage::RIGHT_WIDTH);
    // QRect::bottom() is inclusive, so 899 is the last row of the 900-pixel-high page.
    EXPECT_EQ(viewport.bottom(), 899);
    EXPECT_EQ(page.propertiesPanel()->parentWidget()->geometry().left(), 1400 - EditorPage::RIGHT_WIDTH);
    // The right column's edge is on its left side, so its panel starts one pixel in and is one
    // pixel narrower.
    EXPECT_EQ(properties.left(), 1400 - EditorPage::RIGHT_WIDTH + 1);
    EXPECT_EQ(properties.width(), EditorPage::RIGHT_WIDTH - 1);

    // The viewport fitted the sheet to the room it got, its floating bars
    // kept clear.
    const QSizeF room = page.viewport()->fitRoom();
    EXPECT_EQ(room.width(), page.viewport()->scrollArea()->width());
    // The zoom must equal exactly what ZoomModel::fitZoom gives for this room and the 1200 x 1800
    // sheet.
    EXPECT_DOUBLE_EQ(page.viewport()->zoom().zoomLevel(), ZoomModel::fitZoom(room, {1200, 1800}));
}

// On a laptop's 1366 x 728 window the layers list shows at least three
// whole rows with the left column as it opens, under one scroll bar: not a
// row or two, then a short list scrolling inside a column that scrolls too.
TEST(EditorPage, TheLayersShowThreeRowsOnALaptopsWindow)
{
    // Each kind pairs a content type with the canvas size that type is tried at.
    struct Kind
    {
        const char* name;
        ContentType type;
        int width;
        int height;
    };
    const Kind kinds[] = {
        {"print", ContentType::Layout, 1200, 1800},
        {"screen", ContentType::Screen, 1920, 1080},
        {"video", ContentType::Video, 1080, 1920},
    };
    // Two languages times three kinds gives six runs. Translated labels change widths and heights
    // in the left column.
    for (const char* language : {"fr", "de"})
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(language) + " " + kind.name);
            test::translations().changeLanguage(QString::fromLatin1(language));
            std::vector<Json> elements;
            // Twelve shapes give more rows than any of these windows can show, so the list must
            // scroll.
            for (int i = 0; i < 12; ++i)
                elements.push_back(elementRecord(("e" + std::to_string(i)).c_str(), "shape", i + 1));
            Template document = makeTemplate(Json {{"width", kind.width}, {"height", kind.height}}, std::move(elements));
            document.contentType = kind.type;
            EditorDocument editor(std::move(document));
            CropModeModel crop(nullptr);
            EditorPage::Context context(editor.model, editor.selection, editor.history, crop);
            context.stage.loadTexture = [](const QString&, const QString&, int) { return QtFuture::makeReadyFuture(QImage()); };
            context.stage.reportFondUnavailable = [](const QString&, const QString&) {};
            EditorPage page(std::move(context));
            page.resize(1366, 728);
            page.show();
            // Three event passes let layout changes that queue further events settle. refreshNow
            // then builds the rows at once instead of later.
            for (int turn = 0; turn < 3; ++turn)
                QCoreApplication::processEvents();
            page.layersPanel()->refreshNow();
            QCoreApplication::processEvents();

            const auto onPage = [&page](const QWidget* w) { return QRect(w->mapTo(&page, QPoint()), w->size()); };
            QScrollArea* list = page.layersPanel()->scrollArea();
            ASSERT_TRUE(list->isVisible());
            EXPECT_EQ(page.leftScroll()->verticalScrollBar()->value(), 0);
            // What of the list can be seen: its view, cut by every widget
            // that holds it (a scroll area's among them).
            QRect seen = onPage(list->viewport());
            // The view is cut by each ancestor's rectangle up to the page, so clipping by the left
            // column's scroll area counts.
            for (const QWidget* holder = list; holder && holder != &page; holder = holder->parentWidget())
                seen &= onPage(holder);
            seen &= page.rect();
            int whole = 0;
            // A row counts only when its whole rectangle lies inside what can be seen; a
            // half-visible row does not.
            for (const LayerRow* row : page.layersPanel()->rows())
                if (row->isVisible() && seen.contains(onPage(row)))
                    ++whole;
            EXPECT_GE(whole, 3) << "the list's view is " << seen.height() << " px high";
            // One scroll bar for the list's region.
            int bars = 0;
            // The seen area is widened 16 px to the right to catch a bar that sits just beside the
            // list. Exactly one visible vertical bar may touch that region.
            for (const QScrollBar* bar : page.findChildren<QScrollBar*>())
                if (bar->isVisible() && bar->orientation() == Qt::Vertical && onPage(bar).intersects(seen.adjusted(0, 0, 16, 0)))
                    ++bars;
            EXPECT_EQ(bars, 1);
        }
    // Later tests start in French again.
    test::translations().changeLanguage(QStringLiteral("fr"));
}

// With no toolbar factory, the page puts in a disabled placeholder named "toolbarPlace". The
// galerie flag defaults to false.
TEST(EditorPage, AMissingToolbarKeepsANamedDisabledPlace)
{
    PageBench bench;
    EXPECT_EQ(bench.page->toolbar()->objectName(), QStringLiteral("toolbarPlace"));
    EXPECT_FALSE(bench.page->toolbar()->isEnabled());
    EXPECT_FALSE(bench.page->galerieNouveauProjet());
}

TEST(EditorPage, QuestionMarkOpensTheHelpOnceAndEscapeClosesItFirst)
{
    PageBench bench;
    bench.selection.setSelectedElementIds({"a"});
    QWidget* stage = bench.page->viewport()->stage();
    // '?' on the stage opens the help. A second '?' sent to the help itself must not open another.
    QTest::keyClick(stage, '?');
    QPointer<ShortcutsModal> help = bench.page->shortcutsModal();
    ASSERT_FALSE(help.isNull());
    QTest::keyClick(help, '?');
    EXPECT_EQ(bench.page->findChildren<ShortcutsModal*>().size(), 1u);

    QTest::keyClick(help, Qt::Key_Escape);
    // Deletion is deferred, so posted DeferredDelete events are flushed. The QPointer turning null
    // proves the modal was destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(help.isNull());
    EXPECT_EQ(bench.selection.selectedElementIds(), (std::vector<std::string> {"a"}))
        << "the Escape that closed the help leaves the selection";
    // With the help gone, an Escape on the stage clears the selection.
    QTest::keyClick(stage, Qt::Key_Escape);
    EXPECT_TRUE(bench.selection.selectedElementIds().empty());
}

// A PNG whose header states `size`, with a 1 x 1 picture behind it: decoders
// look at the header before they allocate.
QByteArray pngStating(QSize size)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::red);
    // Qt writes the 8-byte signature first, so the IHDR chunk follows at offset 8.
    pixel.save(&buffer, "PNG");
    // The IHDR chunk: length (4), type (4) at 12, width and height at 16, CRC at 29.
    const auto put = [&png](int at, quint32 value) {
        // Writes `value` big-endian, most significant byte first, as PNG requires.
        for (int i = 0; i < 4; ++i)
            png[at + i] = char(value >> (24 - 8 * i));
    };
    put(16, quint32(size.width()));
    put(20, quint32(size.height()));
    // The CRC-32 with the reflected polynomial 0xedb88320 runs over bytes 12 to 28: the 4-byte
    // chunk type and its 13 data bytes.
    quint32 crc = 0xffffffffu;
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(png[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    // The CRC is finally inverted; with it the edited header is valid, so decoders trust the
    // stated 20000 x 20000.
    put(29, ~crc);
    return png;
}

TEST(EditorPage, APictureTheDecoderRefusesIsToldAndLogged)
{
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* key;
        // The fragment must appear in the log exactly once. For the too-large case, that shows the
        // stated size is reported.
        QString fragment;   // of the message and of the log line
    } cases[] = {
        {"too large", pngStating({20000, 20000}), "imageErrors.tooLarge", QStringLiteral("20000")},
        {"not an image", QByteArray("not an image at all"), "imageErrors.unreadable", QStringLiteral("illisible")},
    };
    for (const auto& c : cases) {
        LogCapture log;
        // A data URL embeds the bytes, so the stage decodes them itself with no file involved.
        const std::string src = "data:image/png;base64," + c.bytes.toBase64().toStdString();
        PageBench bench({}, false, {elementRecord("big", "image", 1, Json {{"width", 400}, {"height", 400}, {"src", src}})});
        ToastSlot* toasts = bench.page->imageToasts();
        ASSERT_NE(toasts, nullptr);
        bench.page->viewport()->stage()->settle();
        // Decoding may finish after settle, so the toast is awaited for up to 5 s.
        EXPECT_TRUE(QTest::qWaitFor([&] { return toasts->toast() != nullptr; }, 5000)) << c.name;
        ASSERT_NE(toasts->toast(), nullptr) << c.name;
        // Both keys get the same width and height arguments. The expected text is whatever I18n
        // produces for that key with them.
        EXPECT_EQ(toasts->toast()->messageText(), I18n::t(QString::fromLatin1(c.key),
            {{QStringLiteral("width"), 20000}, {QStringLiteral("height"), 20000}})) << c.name;
        EXPECT_FALSE(toasts->toast()->messageText().startsWith(QStringLiteral("imageErrors"))) << "a translated text";
        // One refused picture gives exactly one refusal line in the log.
        EXPECT_EQ(log.count(QStringLiteral("[canvas] image refusée")), 1) << c.name;
        EXPECT_EQ(log.count(c.fragment), 1) << c.name << ": " << log.warnings().join(QLatin1Char('\n')).toStdString();

        // Painted again, the same picture is not told twice.
        bench.page->viewport()->stage()->update();
        bench.page->viewport()->stage()->settle();
        QCoreApplication::processEvents();
        EXPECT_EQ(log.count(QStringLiteral("[canvas] image refusée")), 1) << c.name;
    }
}

} // namespace
} // namespace vellumo::test
