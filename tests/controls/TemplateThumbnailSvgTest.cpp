// The gallery's schematic widget: sized to its entry, decoration for screen
// readers and the keyboard.

#include "controls/TemplateThumbnailSvg.h"
#include "newproject/TemplateCatalog.h"

#include <QAccessible>
#include <QColor>

#include <algorithm>
#include <stdexcept>

#include <gtest/gtest.h>

using namespace vellumo;

namespace {

// Finds a catalog entry by its id and throws out_of_range naming that id when none matches, so a
// wrong id fails the test with a message.
const TemplateCatalogEntry& indexEntry(std::string_view id)
{
    const auto it = std::find_if(TEMPLATE_CATALOG.begin(), TEMPLATE_CATALOG.end(),
        [id](const TemplateCatalogEntry& e) { return e.id == id; });
    if (it == TEMPLATE_CATALOG.end())
        throw std::out_of_range("no index row " + std::string(id));
    return *it;
}

} // namespace

TEST(TemplateThumbnail, WidgetIsDecorationSizedToItsEntry)
{
    TemplateThumbnailSvg widget(indexEntry("6x4-1photo-C"));
    // The entry sets a 150×100 size; setMaxWidth(90) scales it down while keeping its proportions:
    // 150 → 90 and 100 → 60.
    EXPECT_EQ(widget.size(), QSize(150, 100));
    widget.setMaxWidth(90);
    EXPECT_EQ(widget.size(), QSize(90, 60));
    widget.show();
    // H1C leaves a white band under its photo.
    EXPECT_EQ(QColor(widget.grab().toImage().pixel(30, 57)), QColor(Qt::white));

    widget.setEntry(indexEntry("2x6-3photos-B"));
    // A tall entry gives a different shape, 60×180, so the size follows each entry's proportions.
    EXPECT_EQ(widget.size(), QSize(60, 180));
    // No focus, an invisible accessible state and an empty name keep the widget out of the
    // keyboard order and away from screen readers.
    EXPECT_EQ(widget.focusPolicy(), Qt::NoFocus);
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(&widget);
    ASSERT_NE(a11y, nullptr);
    EXPECT_TRUE(a11y->state().invisible);
    EXPECT_TRUE(a11y->text(QAccessible::Name).isEmpty());

    // The grab is taken after setEntry, so it shows the second entry.
    const QImage shot = widget.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(30, 90)), QColor(0xE2, 0xE2, 0xDC));
}
