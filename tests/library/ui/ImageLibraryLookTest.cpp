// The image library's top rows at the window sizes of an operator's laptop
// (a 1,366 x 768 screen less its panel) and of a larger screen, both themes,
// French and German: every control of the tabs, the search row and the
// filter block lies inside the dialog and shows its whole text, whatever
// the catalogue's facets add to the filters; failures read in the error
// colour. Pictures go to the build folder (tests/library/ui/screenshots/).

#include "support/ButtonLook.h"
#include "support/Translations.h"
#include "LibraryTestSupport.h"

#include "kit/I18n.h"
#include "kit/Theme.h"
#include "library/CatalogVocabulary.h"
#include "library/LibraryFolders.h"
#include "library/ui/ElementGrid.h"
#include "library/ui/ImageLibraryModal.h"
#include "library/ui/TagsModal.h"
#include "platform/PlatformPaths.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace vellumo::test {
namespace {

using LibraryLook = std::tuple<const char*, const char*, QSize>; // theme, language, window

// A background image of the catalogue with the tags that fill the filters.
FakeCatalogue::Piece taggedBackground(const QString& id, const char* orientation, std::initializer_list<const char*> motifs,
    std::initializer_list<const char*> materials, std::initializer_list<const char*> colours,
    std::initializer_list<const char*> occasions)
{
    FakeCatalogue::Piece p = FakeCatalogue::piece(id, QStringLiteral("fond"), true, QColor(0xd9, 0xc8, 0xa9), true);
    p.fields["orientation"] = orientation;
    const auto list = [](std::initializer_list<const char*> values) {
        Json out = Json::array();
        for (const char* v : values)
            out.push_back(v);
        return out;
    };
    p.fields["tags_motifs"] = list(motifs);
    p.fields["tags_matieres"] = list(materials);
    p.fields["tags_couleurs"] = list(colours);
    p.fields["tags_occasions"] = list(occasions);
    return p;
}

class ImageLibraryLook : public LibraryTest
{
public:
    ImageLibraryLook() { QDir().mkpath(outDir()); }
    ~ImageLibraryLook() override
    {
        delete modal.data();
        Theme::setTheme(QString::fromLatin1(Theme::DARK));
        test::translations().changeLanguage(QStringLiteral("fr"));
    }

    static QString outDir() { return QStringLiteral(VELLUMO_TEST_OUTPUT_DIR) + QStringLiteral("/screenshots"); }

    // Collections whose names and tags are as long as the catalogue's own.
    void publishTaggedCatalogue()
    {
        const std::pair<const char*, const char*> collections[] = {
            {"boheme", "Bohème champêtre et fleurs séchées"},
            {"oliviers", "Mariage sous les oliviers de Provence"},
            {"pastel", "Anniversaire pastel"},
        };
        int n = 0;
        for (const auto& [slug, name] : collections) {
            const QString s = QString::fromLatin1(slug);
            std::vector<FakeCatalogue::Piece> pieces = {
                taggedBackground(s + QStringLiteral("_fond_") + QString::number(++n), "horizontal",
                    {"fleurs-sauvages", "eucalyptus"}, {"papier-kraft"}, {"beige", "vert"}, {"mariage"}),
                taggedBackground(s + QStringLiteral("_fond_") + QString::number(++n), "vertical", {"rayures-fines"},
                    {"aquarelle", "lin-naturel"}, {"rose", "creme"}, {"bapteme", "anniversaire"}),
                taggedBackground(s + QStringLiteral("_fond_") + QString::number(++n), "ecran-h", {"confettis-dores"},
                    {"paillettes"}, {"dore", "noir"}, {"nouvel-an"}),
            };
            FakeCatalogue::Collection c = FakeCatalogue::collection(s, pieces);
            c.collection["nom"] = name;
            catalogue.addCollection(c);
        }
        catalogue.publish();
        EXPECT_EQ(valueOf(loader.syncCatalogFromRemote()).reason, QStringLiteral("ok"));
    }

    ImageLibraryServices services()
    {
        ImageLibraryServices s;
        s.elements = &elements;
        s.catalogue = &context;
        s.storage = &storage;
        s.loader = &loader;
        s.downloads = &downloads;
        s.queue = &queue;
        return s;
    }

    void look(const char* theme, const char* language, QSize size)
    {
        Theme::setTheme(QString::fromLatin1(theme));
        test::translations().changeLanguage(QString::fromLatin1(language));
        window.resize(size);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void grab(const QString& name, const char* theme, const char* language, QSize size)
    {
        QTest::qWait(50);
        window.grab().toImage().save(outDir()
            + QStringLiteral("/image-library-%1-%2-%3-%4x%5.png")
                  .arg(name, QLatin1String(theme), QLatin1String(language))
                  .arg(size.width())
                  .arg(size.height()));
    }

    QMainWindow window;
    std::shared_ptr<ImageLibraryState> state = std::make_shared<ImageLibraryState>(ImageLibraryState::remembered(&storage));
    QPointer<ImageLibraryModal> modal;
};

class ImageLibraryTopRows : public ImageLibraryLook, public ::testing::WithParamInterface<LibraryLook>
{
};

// What a control needs to show its whole text: a button, box or select is
// as wide as it asks to be.
bool showsItsWholeText(const QWidget* w)
{
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w))
        return w->width() >= w->sizeHint().width();
    return true;
}

TEST_P(ImageLibraryTopRows, FitTheDialogAndShowTheirWholeTexts)
{
    const auto [theme, language, size] = GetParam();
    look(theme, language, size);
    publishTaggedCatalogue();
    state->view = QStringLiteral("catalog");
    state->catalogTab = QStringLiteral("fonds");
    ImageLibraryProps props;
    props.canvasWidth = 1800;
    props.canvasHeight = 1200;
    modal = ImageLibraryModal::open(&window, services(), std::move(props), state);
    ASSERT_TRUE(modal);
    modal->setFondsSubTab(QStringLiteral("images"));
    // The filters the facets bring, the motif select last of them.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return modal && modal->filterBlock()->findChild<QComboBox*>(QStringLiteral("image-library-filter-motif")); },
        10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            ElementGrid* grid = modal->gridByKey(QStringLiteral("fonds-images"));
            return grid && !grid->isLoading();
        },
        10000));
    QTest::qWait(100);

    // The body's visible part: the dialog's scroll area shows no more.
    const auto checkTopRows = [&](const char* when) {
        SCOPED_TRACE(when);
        QWidget* viewport = modal->body()->parentWidget();
        const QRect visible(viewport->mapTo(&window, QPoint(0, 0)), viewport->size());
        auto* page = modal->body()->findChild<QScrollArea*>(QStringLiteral("image-library-page"));
        ASSERT_TRUE(page);
        int checked = 0;
        for (QWidget* w : modal->body()->findChildren<QWidget*>()) {
            if (!w->isVisible() || w == page || page->isAncestorOf(w) || w->isWindow())
                continue;
            if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QComboBox*>(w) && !qobject_cast<QLabel*>(w)
                && !qobject_cast<QLineEdit*>(w))
                continue;
            if (w->parentWidget() && qobject_cast<QLineEdit*>(w->parentWidget()))
                continue; // the search field's clear button
            ++checked;
            const QRect place(w->mapTo(&window, QPoint(0, 0)), w->size());
            const QString what = w->objectName() + QStringLiteral(" « ")
                + (qobject_cast<QAbstractButton*>(w)   ? qobject_cast<QAbstractButton*>(w)->text()
                      : qobject_cast<QComboBox*>(w)   ? qobject_cast<QComboBox*>(w)->currentText()
                      : qobject_cast<QLabel*>(w)      ? qobject_cast<QLabel*>(w)->text()
                                                      : QString())
                + QStringLiteral(" »");
            EXPECT_TRUE(visible.contains(place)) << what.toStdString() << " at " << place.x() << "," << place.y() << " "
                                                 << place.width() << "x" << place.height() << ", the body shows up to x "
                                                 << visible.right();
            EXPECT_TRUE(showsItsWholeText(w)) << what.toStdString() << " is " << w->width() << " wide, asks "
                                              << w->sizeHint().width();
            if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty())
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << what.toStdString();
        }
        EXPECT_GT(checked, 10);
    };
    checkTopRows("synchronised");
    grab(QStringLiteral("fonds-images"), theme, language, size);

    // The longest status there is: an address the program may not reach.
    state->syncReason = QStringLiteral("hote-non-autorise");
    test::translations().changeLanguage(QStringLiteral("en"));
    test::translations().changeLanguage(QString::fromLatin1(language));
    QTest::qWait(50);
    auto* status = modal->findChild<QLabel*>(QStringLiteral("image-library-sync-status"));
    ASSERT_TRUE(status);
    ASSERT_EQ(status->text(), I18n::t(QStringLiteral("imageLibrary.syncScope")));
    checkTopRows("address refused");
    grab(QStringLiteral("fonds-images-refused"), theme, language, size);
}

INSTANTIATE_TEST_SUITE_P(Looks, ImageLibraryTopRows,
    ::testing::Combine(::testing::Values("dark", "light"), ::testing::Values("fr", "de"),
        ::testing::Values(QSize(1366, 728), QSize(1400, 900), QSize(1600, 900))));

class ImageLibraryFailures : public ImageLibraryLook, public ::testing::WithParamInterface<const char*>
{
};

// "Réseau indisponible" and an import report naming a failed file are
// failures, not remarks: they take the theme's error colour.
TEST_P(ImageLibraryFailures, ReadInTheErrorColour)
{
    const char* theme = GetParam();
    look(theme, "fr", QSize(1366, 728));
    const QColor error = Theme::color(QStringLiteral("--error"));
    ASSERT_TRUE(error.isValid());
    const auto colourOf = [](QLabel* label) { return label->palette().color(label->foregroundRole()); };

    catalogue.addCollection(FakeCatalogue::collection(QStringLiteral("boheme"), {FakeCatalogue::piece(QStringLiteral("boheme_orn_1"))}));
    catalogue.publish();
    server.setDropConnection(catalogue.serverPath(QStringLiteral("catalog.json")));
    state->view = QStringLiteral("catalog");
    modal = ImageLibraryModal::open(&window, services(), {}, state);
    auto* status = modal->findChild<QLabel*>(QStringLiteral("image-library-sync-status"));
    ASSERT_TRUE(status);
    ASSERT_TRUE(QTest::qWaitFor([&] { return status->text() == QStringLiteral("Réseau indisponible"); }, 10000))
        << status->text().toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(colourOf(status).name(), error.name());
    grab(QStringLiteral("offline"), theme, "fr", window.size());
    delete modal.data();

    const QString folder = PlatformPaths::documents() + QStringLiteral("/Vellumo/import");
    scratch.writeFile(folder + QStringLiteral("/pas-une-image.png"), "ceci n'est pas une image");
    ImageLibraryProps manage;
    manage.manageOnly = true;
    modal = ImageLibraryModal::open(&window, services(), std::move(manage), state);
    modal->importFiles({folder + QStringLiteral("/pas-une-image.png")});
    auto* report = modal->findChild<QLabel*>(QStringLiteral("image-library-import-report"));
    ASSERT_TRUE(report);
    ASSERT_TRUE(QTest::qWaitFor([&] { return report->text().contains(QStringLiteral("pas-une-image.png")); }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(colourOf(report).name(), error.name());
    grab(QStringLiteral("import-failed"), theme, "fr", window.size());
}

INSTANTIATE_TEST_SUITE_P(Themes, ImageLibraryFailures, ::testing::Values("dark", "light"));

class ImageLibraryFinish : public ImageLibraryLook, public ::testing::WithParamInterface<const char*>
{
protected:
    static int gap(QColor a, QColor b)
    {
        return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
    }
    // Inside `w`, just past its left border, halfway down.
    QColor inside(const QImage& shot, const QWidget* w) const
    {
        return shot.pixelColor(w->mapTo(&window, QPoint(4, w->height() / 2)));
    }
    // `w`'s outermost top-left pixel and what lies left of it.
    std::pair<QColor, QColor> corner(const QImage& shot, const QWidget* w) const
    {
        return {shot.pixelColor(w->mapTo(&window, QPoint(0, 0))), shot.pixelColor(w->mapTo(&window, QPoint(-3, w->height() / 2)))};
    }
};

// The controls of the pages and the filters look like the dialog's own: the
// backgrounds' two kinds read as its tabs, the colour filters as rounded
// pills, a collection's name as a heading on its card, and the tiles keep
// clear of the page's frame. They once showed the style's own grey boxes
// among the dialog's, and the tiles ran into the frame.
TEST_P(ImageLibraryFinish, PagesAndFiltersWearTheDialogsLook)
{
    const char* theme = GetParam();
    look(theme, "fr", QSize(1400, 900));
    publishTaggedCatalogue();
    state->view = QStringLiteral("catalog");
    state->catalogTab = QStringLiteral("fonds");
    ImageLibraryProps props;
    props.canvasWidth = 1800;
    props.canvasHeight = 1200;
    modal = ImageLibraryModal::open(&window, services(), std::move(props), state);
    ASSERT_TRUE(modal);
    modal->setFondsSubTab(QStringLiteral("images"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            ElementGrid* grid = modal->gridByKey(QStringLiteral("fonds-images"));
            auto* chip = modal->findChild<QPushButton*>(QStringLiteral("image-library-colour-chip"));
            // Made is not shown: on a busy machine the filter row lays its
            // chips out a turn or more after they are made.
            return grid && !grid->isLoading() && chip && chip->isVisible();
        },
        10000));
    QTest::qWait(100);
    const QImage shot = window.grab().toImage();
    grab(QStringLiteral("finish-fonds"), theme, "fr", window.size());

    const auto button = [&](const char* name) {
        auto* b = modal->findChild<QPushButton*>(QString::fromLatin1(name));
        EXPECT_TRUE(b && b->isVisible()) << name;
        return b;
    };
    QPushButton* tabChecked = button("image-library-tab-fonds");
    QPushButton* tabUnchecked = button("image-library-tab-collections");
    QPushButton* subChecked = button("image-library-fonds-images");
    QPushButton* subUnchecked = button("image-library-fonds-generiques");
    QPushButton* chip = button("image-library-colour-chip");
    ASSERT_TRUE(tabChecked && tabUnchecked && subChecked && subUnchecked && chip);
    // Checked, the accent of the tabs; unchecked, no box of its own.
    EXPECT_LT(gap(inside(shot, subChecked), inside(shot, tabChecked)), 10);
    EXPECT_LT(gap(inside(shot, subUnchecked), corner(shot, subUnchecked).second), 10);
    EXPECT_LT(gap(inside(shot, tabUnchecked), corner(shot, tabUnchecked).second), 10);
    for (QPushButton* b : {subChecked, subUnchecked, chip}) {
        const auto [outer, beside] = corner(shot, b);
        EXPECT_LT(gap(outer, beside), 10) << b->objectName().toStdString() << ": a square corner";
    }
    // The first tile keeps clear of the page's frame.
    auto* page = modal->findChild<QScrollArea*>(QStringLiteral("image-library-page"));
    ElementGrid* grid = modal->gridByKey(QStringLiteral("fonds-images"));
    ASSERT_TRUE(page && grid);
    const QRect tile = grid->view()->tileRect(0).toRect().translated(grid->view()->viewport()->mapTo(&window, QPoint(0, 0)));
    EXPECT_GE(tile.left() - page->mapTo(&window, QPoint(0, 0)).x(), 6);

    state->catalogTab = QStringLiteral("collections");
    delete modal.data();
    modal = ImageLibraryModal::open(&window, services(), {}, state);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* head = modal ? modal->findChild<QPushButton*>(QStringLiteral("image-library-collection-head")) : nullptr;
            return head && head->isVisible();
        },
        10000));
    QTest::qWait(100);
    const QImage collections = window.grab().toImage();
    grab(QStringLiteral("finish-collections"), theme, "fr", window.size());
    QPushButton* head = modal->findChild<QPushButton*>(QStringLiteral("image-library-collection-head"));
    QWidget* card = head->parentWidget();
    const QPoint onHead = head->mapTo(&window, QPoint(head->width() - 8, head->height() / 2));
    const QPoint onCard = card->mapTo(&window, QPoint(card->width() / 2, card->height() - 4));
    EXPECT_LT(gap(collections.pixelColor(onHead), collections.pixelColor(onCard)), 10) << "the name sits in a box of its own";
}

INSTANTIATE_TEST_SUITE_P(Themes, ImageLibraryFinish, ::testing::Values("dark", "light"));


class ImageLibraryButtons : public ImageLibraryLook, public ::testing::WithParamInterface<LibraryLook>
{
protected:
    // Waits until every grid of the dialog is filled.
    bool gridsFilled()
    {
        return QTest::qWaitFor(
            [&] {
                for (const ElementGrid* grid : modal->findChildren<ElementGrid*>())
                    if (grid->isLoading())
                        return false;
                return !modal->findChildren<ElementGrid*>().isEmpty();
            },
            10000);
    }

    // No button of the window is left to the style's own look, and each of
    // `names` keeps the room its rule gives round its text: its border well
    // clear of the ink on either side, and above and below.
    void checkButtons(const char* when, const QStringList& names, int across, int down)
    {
        SCOPED_TRACE(when);
        // Each button scrolled into view, in the dialog's body and its page,
        // and its text in the picture: the dialog may still be laying out
        // what it shows, and move it again. The rooms are measured on the
        // picture as it was taken, the one kept.
        QImage shot;
        std::vector<std::pair<std::string, QMargins>> rooms;
        const auto ready = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QList<QAbstractButton*> shown;
            for (const QString& name : names) {
                const QList<QAbstractButton*> found = window.findChildren<QAbstractButton*>(name);
                if (found.isEmpty())
                    return false;
                for (QAbstractButton* b : found) {
                    if (!b->isVisible())
                        continue;
                    for (QWidget* w = b->parentWidget(); w; w = w->parentWidget())
                        if (auto* scroll = qobject_cast<QScrollArea*>(w))
                            scroll->ensureWidgetVisible(b, 0, 0);
                    shown << b;
                }
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            shot = window.grab().toImage();
            rooms.clear();
            for (QAbstractButton* b : shown) {
                const std::optional<QMargins> room = textRoom(shot, &window, b);
                if (b->visibleRegion().boundingRect() != b->rect() || !room)
                    return false;
                rooms.emplace_back(b->objectName().toStdString() + " « " + b->text().toStdString() + " »", *room);
            }
            return true;
        };
        ASSERT_TRUE(QTest::qWaitFor(ready, 10000)) << "each button whole in view, its text painted";
        const auto [theme, language, size] = GetParam();
        shot.save(outDir()
            + QStringLiteral("/image-library-buttons-%1-%2-%3-%4x%5.png")
                  .arg(QLatin1String(when), QLatin1String(theme), QLatin1String(language))
                  .arg(size.width())
                  .arg(size.height()));
        for (const auto& [button, room] : rooms) {
            SCOPED_TRACE(button);
            EXPECT_GE(room.left(), across) << "left";
            EXPECT_GE(room.right(), across) << "right";
            EXPECT_GE(room.top(), down) << "top";
            EXPECT_GE(room.bottom(), down) << "bottom";
        }
        const QStringList bare = bareButtons(&window);
        EXPECT_TRUE(bare.isEmpty()) << bare.join(QStringLiteral(", ")).toStdString();
    }
};

// The buttons of the pages and of the tags dialog that no rule of the style
// sheet drew (the pieces that adapt to the colours chosen, the bar of the
// user's images in selection, the tags dialog's "Ajouter" and its chips)
// look like the buttons around them: their texts keep off their borders.
TEST_P(ImageLibraryButtons, KeepTheirTextsOffTheirBorders)
{
    const auto [theme, language, size] = GetParam();
    look(theme, language, size);

    // An ornament that can be tinted, in a colour other than the one
    // filtered: it is offered as adaptable.
    FakeCatalogue::Piece tintable = FakeCatalogue::piece(QStringLiteral("boheme_orn_1"));
    tintable.fields["teintable"] = true;
    tintable.fields["tags_couleurs"] = Json::array({"dore"});
    FakeCatalogue::Piece rose = FakeCatalogue::piece(QStringLiteral("boheme_orn_2"));
    rose.fields["tags_couleurs"] = Json::array({"rose"});
    catalogue.addCollection(FakeCatalogue::collection(QStringLiteral("boheme"), {tintable, rose}));
    catalogue.publish();
    ASSERT_EQ(valueOf(loader.syncCatalogFromRemote()).reason, QStringLiteral("ok"));
    state->view = QStringLiteral("catalog");
    state->catalogTab = QStringLiteral("ornements");
    state->filters.colours = {QStringLiteral("rose")};
    modal = ImageLibraryModal::open(&window, services(), {}, state);
    ASSERT_TRUE(modal);
    ASSERT_TRUE(gridsFilled());
    auto* toggle = modal->findChild<QPushButton*>(QStringLiteral("image-library-adaptable-toggle"));
    ASSERT_TRUE(toggle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return toggle->isVisible(); }, 10000));
    checkButtons("adaptable", {QStringLiteral("image-library-adaptable-toggle")}, 10, 6);
    delete modal.data();

    // The user's images in selection: the bar's three buttons.
    for (const char* id : {"a", "b"}) {
        LibraryElement e;
        e.id = QString::fromLatin1(id);
        e.source = QString::fromLatin1(ELEMENT_SOURCE_USER);
        e.kind = QString::fromLatin1(ELEMENT_KIND_ORNAMENT);
        e.name = e.id;
        e.file_path = getMesElementsDir() + QLatin1Char('/') + e.id + QStringLiteral(".png");
        waitDone(elements.upsertElement(e));
    }
    state->view = QStringLiteral("user");
    state->filters = {};
    modal = ImageLibraryModal::open(&window, services(), {}, state);
    ASSERT_TRUE(gridsFilled());
    modal->enterSelectionMode();
    ASSERT_TRUE(gridsFilled());
    checkButtons("selection",
        {QStringLiteral("selection-bar-toggle"), QStringLiteral("selection-bar-delete"),
            QStringLiteral("selection-bar-cancel")},
        10, 6);
    delete modal.data();

    // The tags of a user's image: the proposed tags, one chosen, and two of
    // the user's own.
    Json keys = Json::array();
    const std::pair<const char*, const char*> labels[] = {{"fleurs", "Fleurs"}, {"coeurs", "Cœurs"},
        {"mariage", "Mariage"}, {"anniversaire", "Anniversaire"}};
    for (const auto& [key, label] : labels)
        keys.push_back({{"cle", key}, {"axe", std::string(key) < "f" ? "motif" : "occasion"},
            {"libelles", {{"fr", label}, {"de", label}}}});
    TagsModalProps tags;
    tags.initialTags = {QStringLiteral("fleurs")};
    tags.initialFreeTags = {QStringLiteral("champêtre"), QStringLiteral("Hochzeitsgarten")};
    QPointer<TagsModal> tagsModal = TagsModal::open(&window, std::move(tags));
    tagsModal->setVocabulary(std::make_shared<const Vocabulary>(Vocabulary::parse(Json {{"cles", keys}}.dump())));
    checkButtons("tags",
        {QStringLiteral("tags-modal-add"), QStringLiteral("tags-chip"), QStringLiteral("tags-free-chip")}, 8, 4);
    delete tagsModal.data();
}

INSTANTIATE_TEST_SUITE_P(Looks, ImageLibraryButtons,
    ::testing::Combine(::testing::Values("dark", "light"), ::testing::Values("fr", "de"),
        ::testing::Values(QSize(1366, 728), QSize(800, 600))));

} // namespace
} // namespace vellumo::test
