// Renders the tools panel and the properties panel for each kind of
// element, in both themes and in French and Spanish, and keeps the pictures
// for a look (build folder, tests/editor/panels/screenshots/).

#include "editor/panels/NumberField.h"
#include "editor/panels/PropertiesPanel.h"
#include "editor/panels/ToolsPanel.h"
#include "frame/base/I18n.h"
#include "frame/base/Theme.h"

#include "PanelFixture.h"
#include "support/ImageCompare.h"
#include "support/WindowFixture.h"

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
        EXPECT_FALSE(shot.isNull());
        shot.save(QStringLiteral("%1/%2-%3-%4.png").arg(dir, name, QString::fromLatin1(GetParam().theme),
            QString::fromLatin1(GetParam().language)));
    }

    std::unique_ptr<Editor> editor;
    ToolsPanel* tools = nullptr;
    PropertiesPanel* properties = nullptr;
    ImportedFontFamilies imported;
};

} // namespace

TEST_P(PanelsLook, EachKind)
{
    Theme::setTheme(QString::fromLatin1(GetParam().theme));
    I18n::instance().changeLanguage(QString::fromLatin1(GetParam().language));
    imported.setFamilies({QStringLiteral("Ma Police")});
    editor = std::make_unique<Editor>(document(
        {record("z", "photo_zone", 100, 100, 600, 400, Json {{"borderWidth", 4}, {"shadowEnabled", true}}),
            record("i", "image", 0, 0, 300, 200, Json {{"overlayFill", "solid"}}),
            record("t", "text", 0, 0, 400, 80, Json {{"fontFamily", "Pacifico"}, {"borderWidth", 2}, {"strokeWidth", 2}, {"strokeColor", "#ff0000"}}),
            record("s", "shape", 0, 0, 150, 150, Json {{"shapeType", "rectangle"}, {"borderWidth", 2}}),
            record("e", "emoji", 0, 0, 100, 100, Json {{"emoji", "🎉"}, {"locked", true}})},
        Json {{"width", 1800}, {"height", 1200}, {"printFormat", "6x4"}, {"backgroundColor", "#ffffff"}}));
    PanelServices services;
    services.importedFonts = &imported;
    page->layout()->removeWidget(pageButton);
    page->layout()->removeWidget(pageField);
    pageButton->hide();
    pageField->hide();
    auto* row = new QHBoxLayout;
    tools = new ToolsPanel(editor->model, editor->selection, services, page);
    properties = new PropertiesPanel(editor->model, editor->selection, services, page);
    tools->setFixedWidth(300);
    properties->setFixedWidth(300);
    row->addWidget(tools);
    row->addStretch(1);
    row->addWidget(properties);
    static_cast<QVBoxLayout*>(page->layout())->insertLayout(0, row, 1);
    window->resize(900, 1300);

    for (const char* id : {"z", "i", "t", "s", "e"}) {
        editor->select({id});
        save(QStringLiteral("panels-%1").arg(QString::fromLatin1(id)));
    }
    editor->select({"z", "t"});
    QTest::mouseClick(tools->shapeButton(), Qt::LeftButton);
    save(QStringLiteral("panels-shape-menu"));
    QTest::mouseClick(tools->emojiButton(), Qt::LeftButton);
    save(QStringLiteral("panels-emoji-picker"));
    QTest::mouseClick(tools->emojiButton(), Qt::LeftButton);
    editor->select({"t"});
    settle();
    properties->section<TextSection>()->fontSelect()->showPopup();
    save(QStringLiteral("panels-font-list"));
    properties->section<TextSection>()->fontSelect()->hidePopup();
}

INSTANTIATE_TEST_SUITE_P(Looks, PanelsLook,
    ::testing::Values(Look {"dark", "fr"}, Look {"light", "fr"}, Look {"dark", "es"}, Look {"light", "es"}),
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
