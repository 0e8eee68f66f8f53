// Renders the tools panel and the properties panel for each kind of
// element, in both themes and in French and Spanish (the image's properties
// in every language), and keeps the pictures
// for a look (build folder, tests/editor/panels/screenshots/). The pictures
// are for people to look at; what each checks is the geometry they show:
// both panels whole in the window, every shown control inside its panel, the
// menus and the picker opening next to their button and inside the window.

#include "support/Translations.h"
#include "editor/panels/NumberField.h"
#include "editor/panels/PropertiesPanel.h"
#include "editor/panels/ToolsPanel.h"
#include "kit/I18n.h"
#include "kit/Theme.h"

#include "PanelFixture.h"
#include "support/ImageCompare.h"
#include "support/WindowFixture.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QToolButton>

#include <cmath>

#include "editor/panels/TextSection.h"

using namespace vellumo;
using namespace vellumo::test;

namespace {

struct Look
{
    const char* theme;
    const char* language;
};

class PanelsLook : public WindowFixture, public ::testing::WithParamInterface<Look>
{
protected:
    void TearDown() override
    {
        delete tools;
        delete properties;
        WindowFixture::TearDown();
        editor.reset();
        Theme::setTheme(QString::fromLatin1(Theme::DARK));
    }

    void save(const QString& name)
    {
        settle();
        const QString dir = QStringLiteral(VELLUMO_TEST_OUTPUT_DIR "/screenshots");
        QDir().mkpath(dir);
        const QImage shot = window->grab().toImage();
        EXPECT_EQ(shot.size(), window->size());
        shot.save(QStringLiteral("%1/%2-%3-%4.png").arg(dir, name, QString::fromLatin1(GetParam().theme),
            QString::fromLatin1(GetParam().language)));
    }

    QRect inWindow(const QWidget* widget) const
    {
        return QRect(window->mapFromGlobal(widget->mapToGlobal(QPoint())), widget->size());
    }

    // The width `child` can be seen in: its scroll area's viewport, else
    // `panel`.
    QRect seenIn(QWidget* child, QWidget* panel) const
    {
        for (QWidget* w = child->parentWidget(); w && w != panel; w = w->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget()); area && area->viewport() == w)
                return inWindow(w);
        return inWindow(panel);
    }

    // Both panels whole in the window, side by side.
    void expectPanelsWhole(const QString& shown)
    {
        const QRect toolsBox = inWindow(tools), propertiesBox = inWindow(properties);
        EXPECT_TRUE(window->rect().contains(toolsBox)) << shown.toStdString();
        EXPECT_TRUE(window->rect().contains(propertiesBox)) << shown.toStdString();
        EXPECT_FALSE(toolsBox.intersects(propertiesBox)) << shown.toStdString();
    }

    // Every control the panels show inside the width it is seen in: a row
    // too wide for the panel is cut off at its right.
    void expectControlsSeenWhole(const QString& shown)
    {
        for (QWidget* panel : {static_cast<QWidget*>(tools), static_cast<QWidget*>(properties)}) {
            for (QWidget* child : panel->findChildren<QWidget*>()) {
                if (!child->isVisibleTo(panel) || child->isWindow() || child->width() == 0
                    || qobject_cast<QAbstractScrollArea*>(child->parentWidget())
                    || qobject_cast<QAbstractScrollArea*>(child->parentWidget()->parentWidget()))
                    continue; // a scroll area's own parts and the page it scrolls
                const QRect box = seenIn(child, panel);
                const QRect r = inWindow(child);
                EXPECT_TRUE(r.left() >= box.left() && r.right() <= box.right())
                    << shown.toStdString() << ": " << child->metaObject()->className() << " "
                    << child->objectName().toStdString() << " spans " << r.left() << ".." << r.right()
                    << " in " << box.left() << ".." << box.right();
            }
        }
    }

    // A popup next to its button, whole in the window.
    void expectOpensBy(const QWidget* popup, const QWidget* button, const char* what)
    {
        ASSERT_TRUE(popup) << what;
        EXPECT_TRUE(popup->isVisible()) << what;
        const QRect box = inWindow(popup), by = inWindow(button);
        EXPECT_TRUE(window->rect().contains(box)) << what;
        EXPECT_LE(std::abs(box.top() - by.bottom()), 16) << what << " opens under its button";
        EXPECT_TRUE(box.left() <= by.right() && box.right() >= by.left()) << what;
    }

    // Both panels at the editor's widths, side by side, over a layout with
    // one element of each kind.
    void showPanels()
    {
        Theme::setTheme(QString::fromLatin1(GetParam().theme));
        test::translations().changeLanguage(QString::fromLatin1(GetParam().language));
        imported.setFamilies({QStringLiteral("Ma Police")});
        editor = std::make_unique<Editor>(document(
            {record("z", "photo_zone", 100, 100, 600, 400, Json {{"borderWidth", 4}, {"shadowEnabled", true}}),
                record("i", "image", 0, 0, 300, 200, Json {{"overlayFill", "solid"}}),
                record("t", "text", 0, 0, 400, 80, Json {{"fontFamily", "Pacifico"}, {"borderWidth", 2}, {"strokeWidth", 2}, {"strokeColor", "#ff0000"}}),
                record("s", "shape", 0, 0, 150, 150, Json {{"shapeType", "rectangle"}, {"borderWidth", 2}}),
                record("e", "emoji", 0, 0, 100, 100, Json {{"emoji", "🎉"}, {"locked", true}})},
            Json {{"width", 1800}, {"height", 1200}, {"printFormat", "6x4"}, {"backgroundColor", "#ffffff"}}));
        services.importedFonts = &imported;
        page->layout()->removeWidget(pageButton);
        page->layout()->removeWidget(pageField);
        pageButton->hide();
        pageField->hide();
        auto* row = new QHBoxLayout;
        tools = new ToolsPanel(editor->model, editor->selection, services, page);
        properties = new PropertiesPanel(editor->model, editor->selection, services, page);
        // The editor page's column widths.
        tools->setFixedWidth(310);
        properties->setFixedWidth(320);
        row->addWidget(tools);
        row->addStretch(1);
        row->addWidget(properties);
        static_cast<QVBoxLayout*>(page->layout())->insertLayout(0, row, 1);
        window->resize(900, 1300);
    }

    std::unique_ptr<Editor> editor;
    PanelServices services;
    ToolsPanel* tools = nullptr;
    PropertiesPanel* properties = nullptr;
    ImportedFontFamilies imported;
};

} // namespace

TEST_P(PanelsLook, EachKind)
{
    showPanels();
    for (const char* id : {"z", "i", "t", "s", "e"}) {
        editor->select({id});
        save(QStringLiteral("panels-%1").arg(QString::fromLatin1(id)));
        expectPanelsWhole(QString::fromLatin1(id));
        expectControlsSeenWhole(QString::fromLatin1(id));
    }
    editor->select({"z", "t"});
    QTest::mouseClick(tools->shapeButton(), Qt::LeftButton);
    save(QStringLiteral("panels-shape-menu"));
    expectOpensBy(tools->shapeMenu(), tools->shapeButton(), "the shape menu");
    QTest::mouseClick(tools->emojiButton(), Qt::LeftButton);
    save(QStringLiteral("panels-emoji-picker"));
    expectOpensBy(tools->emojiPicker(), tools->emojiButton(), "the emoji picker");
    QTest::mouseClick(tools->emojiButton(), Qt::LeftButton);
    editor->select({"t"});
    settle();
    QComboBox* fonts = properties->section<TextSection>()->fontSelect();
    fonts->showPopup();
    save(QStringLiteral("panels-font-list"));
    ASSERT_TRUE(fonts->view()->isVisible());
    // The list drops over the field, no narrower than it.
    const QRect list(fonts->view()->mapToGlobal(QPoint()), fonts->view()->size());
    const QRect field(fonts->mapToGlobal(QPoint()), fonts->size());
    EXPECT_GE(list.width() + 4, field.width());
    EXPECT_TRUE(list.left() <= field.right() && list.right() >= field.left());
    fonts->hidePopup();
}

INSTANTIATE_TEST_SUITE_P(Looks, PanelsLook,
    ::testing::Values(Look {"dark", "fr"}, Look {"light", "fr"}, Look {"dark", "es"}, Look {"light", "es"}),
    [](const auto& info) { return std::string(info.param.theme) + "_" + info.param.language; });

// The image's controls at the editor's width in every language: its row of
// two buttons ("Remplacer…", "Recadrer sur le contenu") is the widest of the
// section, and a row wider than the panel once its scroll bar shows makes
// the whole page scroll sideways under it (units, slider values cut off).
namespace {

class ImageLook : public PanelsLook
{
};

} // namespace

TEST_P(ImageLook, ImageControlsAreSeenWhole)
{
    showPanels();
    editor->select({"i"});
    save(QStringLiteral("panels-i"));
    expectControlsSeenWhole(QStringLiteral("i"));
}

INSTANTIATE_TEST_SUITE_P(Languages, ImageLook,
    ::testing::Values(Look {"dark", "fr"}, Look {"light", "fr"}, Look {"dark", "en"}, Look {"light", "en"},
        Look {"dark", "es"}, Look {"light", "es"}, Look {"dark", "de"}, Look {"light", "de"}, Look {"dark", "it"},
        Look {"light", "it"}, Look {"dark", "pt"}, Look {"light", "pt"}),
    [](const auto& info) { return std::string(info.param.theme) + "_" + info.param.language; });

namespace {

class NumberFieldLook : public WindowFixture, public ::testing::WithParamInterface<const char*>
{
protected:
    void TearDown() override
    {
        WindowFixture::TearDown();
        Theme::setTheme(QString::fromLatin1(Theme::DARK));
    }
};

// The rows of `area` holding pixels that stand out from `under`, top first,
// with how many each holds.
std::vector<int> inkRows(const QImage& image, const QRect& area, QColor under)
{
    std::vector<int> rows;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int count = 0;
        for (int x = area.left(); x <= area.right(); ++x)
            count += contrastRatio(image.pixelColor(x, y), under) >= 2;
        if (count > 0)
            rows.push_back(count);
    }
    return rows;
}

} // namespace

// The stepper buttons of a number field show an arrow each, pointing their
// way, in both themes.
TEST_P(NumberFieldLook, StepperButtonsShowTheirArrows)
{
    Theme::setTheme(QString::fromLatin1(GetParam()));
    auto* field = new NumberField(NumberRule{}, page);
    field->setStepLimits(0, 20);
    field->showValue(4);
    static_cast<QVBoxLayout*>(page->layout())->insertWidget(0, field);
    field->setFixedSize(90, 28);
    settle();

    QStyleOptionSpinBox option;
    option.initFrom(field);
    option.subControls = QStyle::SC_All;
    option.buttonSymbols = field->buttonSymbols();
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    option.frame = true;
    const QRect up = field->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, field);
    const QRect down = field->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, field);
    ASSERT_FALSE(up.isEmpty());
    ASSERT_FALSE(down.isEmpty());
    EXPECT_LE(up.bottom(), down.top());

    const QImage shot = field->grab().toImage();
    const QColor under = shot.pixelColor(field->editor()->geometry().center().x(), 3);
    const std::vector<int> upRows = inkRows(shot, up.adjusted(1, 1, -1, -1), under);
    const std::vector<int> downRows = inkRows(shot, down.adjusted(1, 1, -1, -1), under);
    ASSERT_GE(upRows.size(), 2u) << GetParam();
    ASSERT_GE(downRows.size(), 2u) << GetParam();
    // Up points up: narrow at the top; down the other way.
    EXPECT_LT(upRows.front(), upRows.back());
    EXPECT_GT(downRows.front(), downRows.back());
}

INSTANTIATE_TEST_SUITE_P(Themes, NumberFieldLook, ::testing::Values("dark", "light"));
