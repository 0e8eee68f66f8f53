// Renders the program's selects as the screens style them, in each theme,
// and checks the pixels a badly styled drop-down changes: the rounded right
// corners must show what lies behind the select (not a square box drawn over
// them), the strip under the arrow the field's own background, and the arrow
// must stand out. Keeps the pictures for a look (build folder,
// tests/kit/screenshots/).

#include "support/WindowFixture.h"

#include "kit/Theme.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <cstdlib>

using namespace vellumo;
using vellumo::test::WindowFixture;

namespace {

int selectLookDistance(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// A select as one screen styles it: its parent's object name, its own object
// name and its class.
struct SelectCase
{
    const char* name;
    const char* parentName;
    const char* objectName;
    const char* cssClass;
};

const SelectCase kSelectCases[] = {
    {"plain", "", "home-sort", ""},
    {"panel", "", "", "panel-select"},
    {"canvas-format", "", "canvasFormat", ""},
    {"new-project", "npg-window", "npg-filter-paper", ""},
};

} // namespace

class SelectLook : public WindowFixture, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(SelectLook, RoundedRightEdgeAndVisibleArrow)
{
    const QString theme = QString::fromLatin1(GetParam());
    Theme::setTheme(theme);
    const QColor field = Theme::color(QStringLiteral("--input-bg"));

    std::vector<QComboBox*> selects;
    int y = 80;
    for (const SelectCase& c : kSelectCases) {
        auto* host = new QWidget(page);
        host->setObjectName(QString::fromLatin1(c.parentName));
        host->setGeometry(24, y, 400, 60);
        auto* select = new QComboBox(host);
        select->setObjectName(QString::fromLatin1(c.objectName));
        if (*c.cssClass)
            select->setProperty("class", QString::fromLatin1(c.cssClass));
        select->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        for (const char* text : {"6×4", "Date de modification", "Tous"})
            select->addItem(QString::fromUtf8(text));
        select->move(8, 10);
        host->show();
        select->show();
        selects.push_back(select);
        y += 70;
    }
    settle();
    for (QComboBox* select : selects)
        select->resize(select->sizeHint());
    settle();

    const QImage shot = window->grab().toImage();
    const QString dir = QStringLiteral(VELLUMO_TEST_OUTPUT_DIR "/screenshots");
    QDir().mkpath(dir);
    shot.save(dir + QStringLiteral("/selects-%1.png").arg(theme));

    for (size_t i = 0; i < selects.size(); ++i) {
        QComboBox* select = selects[i];
        const std::string label = theme.toStdString() + " " + kSelectCases[i].name;
        const QRect r(select->mapTo(window.get(), QPoint(0, 0)), select->size());
        const QColor behind = shot.pixelColor(r.right() + 6, r.center().y());

        // Rounded corners: the outermost corner pixels are what lies behind.
        for (const QPoint corner : {r.topRight(), r.bottomRight()})
            EXPECT_LT(selectLookDistance(shot.pixelColor(corner), behind), 24)
                << label << " corner " << corner.x() << "," << corner.y();
        // Inside the border, right of the arrow and clear of the rounded
        // corners: the field's background, not the frame of a button box.
        int offField = 0;
        for (int fy = std::min(r.top() + 9, r.center().y()); fy <= std::max(r.bottom() - 9, r.center().y()); ++fy)
            if (selectLookDistance(shot.pixelColor(r.right() - 2, fy), field) >= 12)
                ++offField;
        EXPECT_EQ(offField, 0) << label << ": rows not in the field's colour beside the arrow";

        QStyleOptionComboBox option;
        option.initFrom(select);
        option.editable = false;
        option.subControls = QStyle::SC_All;
        const QRect arrow = select->style()
                                ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, select)
                                .translated(r.topLeft());
        const QRect text = select->style()
                               ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, select)
                               .translated(r.topLeft());
        ASSERT_TRUE(arrow.isValid()) << label;
        EXPECT_LE(text.right(), arrow.left()) << label << ": the text runs under the arrow";
        EXPECT_LE(arrow.right(), r.right()) << label;
        int inked = 0;
        for (int ay = arrow.top(); ay <= arrow.bottom(); ++ay)
            for (int ax = arrow.left(); ax <= arrow.right(); ++ax)
                if (selectLookDistance(shot.pixelColor(ax, ay), field) > 120)
                    ++inked;
        EXPECT_GE(inked, 8) << label << ": no visible arrow";
        // The longest choice fits beside the arrow at the select's own width.
        EXPECT_GE(text.width(), select->fontMetrics().horizontalAdvance(QStringLiteral("Date de modification"))) << label;
    }

    // The pop-up list still opens over the window and chooses.
    QComboBox* select = selects.front();
    select->setFocus();
    select->showPopup();
    QAbstractItemView* list = select->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }));
    const QImage popup = list->window()->grab().toImage();
    popup.save(dir + QStringLiteral("/select-popup-%1.png").arg(theme));
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }));
    EXPECT_EQ(select->currentIndex(), 1) << theme.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Themes, SelectLook, ::testing::Values("dark", "light"));
