// The new-project dialog over the real template collections and their
// pictures, against a fake catalogue: what it asks the server for.

#include "LibraryTestSupport.h"

#include "imaging/ImageCache.h"
#include "kit/I18n.h"
#include "library/TemplateCollections.h"
#include "newproject/gallery/GalleryPictureMakers.h"
#include "newproject/gallery/LayoutChoiceButton.h"
#include "newproject/gallery/NewProjectDialog.h"
#include "newproject/ui/GalleryPreviews.h"
#include "support/RenderKit.h"
#include "support/Translations.h"

#include <QMainWindow>
#include <QPointer>

#include <map>

namespace vellumo {
namespace {

class NewProjectDialogCatalogueTest : public test::LibraryTest
{
public:
    NewProjectDialogCatalogueTest()
    {
        test::translations().changeLanguage(QStringLiteral("fr"));
        window.setObjectName(QStringLiteral("main"));
        window.setCentralWidget(new QWidget);
        window.resize(1400, 900);
        window.show();
    }
    ~NewProjectDialogCatalogueTest() override { delete dialog.data(); }

    void open()
    {
        NewProjectDialog::Context context;
        context.request.galerie = true;
        context.request.onClose = [this] {
            if (dialog)
                dialog->deleteLater();
        };
        context.collections = &collections;
        context.pictures = galleryPictures(collections, previews, test::translations());
        context.loadTemplate = [](const TemplateCatalogEntry&) { return readyFuture(ProjectFile{}); };
        dialog = NewProjectDialog::open(window.centralWidget(), std::move(context));
    }

    QMainWindow window;
    TemplateCollections collections{context};
    test::RenderKit render;
    ImageCache images;
    GalleryPreviews previews{collections, render.fonts, images};
    QPointer<NewProjectDialog> dialog;
};

// Opening the dialog asks the catalogue once for each thumbnail it shows
// (the series list and the detail built while it sits idle show the same
// pictures), and opening it again reads them from the cache.
TEST_F(NewProjectDialogCatalogueTest, EachThumbnailIsFetchedOnceThenReadFromTheCache)
{
    const QStringList slugs{QStringLiteral("a"), QStringLiteral("b")};
    const char* layouts[] = {"4x6-1photo-C", "6x4-1photo-C"};
    for (const QString& slug : slugs) {
        catalogue.addTemplateCollection(test::FakeCatalogue::templateCollection(slug, QStringLiteral("g"),
            {{QString::fromLatin1(layouts[0]), QSize(1200, 1800)}, {QString::fromLatin1(layouts[1]), QSize(1800, 1200)}}));
    }
    catalogue.publish();
    test::valueOf(collections.syncCollectionsFromRemote());
    // Requests per thumbnail, by "slug/layout".
    const auto thumbnailRequests = [&] {
        std::map<QString, int> counts;
        for (const QString& slug : slugs)
            for (const char* layout : layouts)
                counts[slug + QLatin1Char('/') + QLatin1String(layout)] = server.requestCount(
                    catalogue.templateFilePath(slug, QStringLiteral("thumbs/") + QLatin1String(layout) + QStringLiteral(".png")));
        return counts;
    };
    const auto openUntilTheDetailIsBuilt = [this] {
        open();
        ASSERT_TRUE(QTest::qWaitFor([this] { return dialog && !dialog->findChildren<LayoutChoiceButton*>().isEmpty(); }, 10000))
            << "no detail built";
        // Room for the pictures to arrive, and for a second request that must not come.
        QTest::qWait(400);
    };

    openUntilTheDetailIsBuilt();
    const std::map<QString, int> first = thumbnailRequests();
    int fetched = 0;
    for (const auto& [thumbnail, count] : first) {
        EXPECT_LE(count, 1) << thumbnail.toStdString();
        fetched += count;
    }
    EXPECT_GT(fetched, 0);

    delete dialog.data();
    openUntilTheDetailIsBuilt();
    EXPECT_EQ(thumbnailRequests(), first);
}

} // namespace
} // namespace vellumo
