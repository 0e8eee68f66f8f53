// "Décliner…" from the dialog to the library: the real dialog's per-group
// batch adapted onto the built-in layouts, saved and thumbnailed.

#include "editor/panels/DuplicateFormatModal.h"
#include "editor/panels/AdaptationLaunchers.h"
#include "editor/panels/ToolbarActions.h"
#include "newproject/TemplateCatalog.h"
#include "core/Futures.h"
#include "core/Futures.h"
#include "render/RenderFonts.h"
#include "support/EditorDocument.h"
#include "support/RenderKit.h"
#include "support/WindowFixture.h"

#include <QBuffer>

namespace vellumo::test {
namespace {

// A flat 60 x 90 PNG as a data URL gives the background image content without any file.
std::string pngDataUrl()
{
    QImage image(60, 90, QImage::Format_RGB32);
    image.fill(QColor("#e9d5c0"));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + bytes.toBase64().toStdString();
}

// A 4x6 design laid out like the P1C layout: a background image, a title,
// a shape and an emoji around one photo zone.
Template design()
{
    // The background image has z 0 and covers the whole 1200 x 1800 canvas, under the other four
    // elements.
    return makeTemplate(Json{{"width", 1200}, {"height", 1800}, {"backgroundColor", "#ffffff"}},
        {elementRecord("bg", "image", 0, {{"width", 1200}, {"height", 1800}, {"src", pngDataUrl()}}),
            elementRecord("z", "photo_zone", 1, {{"x", 50}, {"y", 50}, {"width", 1100}, {"height", 1100}}),
            elementRecord("title", "text", 2,
                {{"x", 100}, {"y", 1400}, {"width", 1000}, {"height", 120}, {"text", "Gala"}, {"fontSize", 90}}),
            elementRecord("rule", "shape", 3, {{"x", 100}, {"y", 1550}, {"width", 1000}, {"height", 8}}),
            elementRecord("star", "emoji", 4, {{"x", 1000}, {"y", 1600}, {"width", 120}, {"height", 120}, {"emoji", "✨"}})});
}

class DuplicateBatch : public WindowFixture
{
protected:
    // The per-group batch the dialog hands over for `source`.
    std::vector<AdaptationChoice> perGroupBatch(const Template& source)
    {
        // The dialog is registered into a local launcher set, so the real dialog opens over the
        // fixture's page. onBatch copies the choices out.
        ToolbarLaunchers launchers;
        registerDuplicateFormatDialog(launchers, {});
        std::vector<AdaptationChoice> batch;
        DuplicateFormatRequest request;
        request.source = source;
        request.onBatch = [&](const std::vector<AdaptationChoice>& choices) { batch = choices; };
        auto* modal = static_cast<DuplicateFormatModal*>(launchers.duplicateFormat()(page, request));
        EXPECT_TRUE(modal->perGroupBatchButton());
        // Without the button, `batch` stays empty and the caller's size check fails, instead of a
        // click on null.
        if (modal->perGroupBatchButton())
            QTest::mouseClick(modal->perGroupBatchButton(), Qt::LeftButton);
        // The modal is dismissed only after the click has handed its batch over.
        modal->dismiss();
        return batch;
    }

    GroupAdaptationResult run(const std::vector<AdaptationChoice>& choices, ThumbnailMaker thumbnail = {})
    {
        AdaptationServices services;
        // The library stub records each file's name, tags JSON and template. It answers ids "p1",
        // "p2"…, numbered after the append: the first save returns "p1".
        services.enregistrerDansLaBibliotheque = [this](const ProjectFile& file) {
            names << QString::fromStdString(jsonStringOr(file.metadata, "name", ""));
            tags << QString::fromStdString(file.metadata.at("tags").dump());
            documents.push_back(projectFileToTemplate(file));
            return readyFuture(QStringLiteral("p%1").arg(names.size()));
        };
        // Only data starting with the PNG signature counts as a stored thumbnail.
        services.storeThumbnail = [this](const QString& id, const QByteArray& png) {
            if (png.startsWith("\x89PNG"))
                thumbnails << id;
            return readyFuture();
        };
        // The thumbnail maker defaults to the real renderer of the render kit.
        services.makeThumbnail = thumbnail ? std::move(thumbnail)
                                           : [this](const Template& document) { return render.renderer.renderThumbnail(document); };
        QObject context;
        QFuture<GroupAdaptationResult> f = adaptGroup(design(), QStringLiteral("Gala — 4x6"), choices, services,
            &context, [this](int created, int total) { progress << QStringLiteral("%1/%2").arg(created).arg(total); });
        // Renders for thirteen members can be slow, so the result is awaited for up to 60 s.
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.isFinished(); }, 60000));
        return f.result();
    }

    test::RenderKit render;
    QStringList names, tags, thumbnails, progress;
    std::vector<Template> documents;
};

TEST_F(DuplicateBatch, PerGroupBatchFromA4x6DesignCreatesItsSeries)
{
    const std::vector<AdaptationChoice> batch = perGroupBatch(design());
    ASSERT_EQ(batch.size(), 13u);
    const GroupAdaptationResult result = run(batch);
    EXPECT_EQ(result.created, 13);
    EXPECT_EQ(result.withoutThumbnail, 0);
    EXPECT_FALSE(result.fontMessage);
    ASSERT_EQ(names.size(), 13);
    EXPECT_EQ(thumbnails.size(), 13);
    // The first report reads 0/13 and the last 12/13, never 13/13.
    EXPECT_EQ(progress.first(), QStringLiteral("0/13"));
    EXPECT_EQ(progress.last(), QStringLiteral("12/13"));

    // Leaders in the 4x6 format where their layout has one.
    EXPECT_TRUE(names.contains(QStringLiteral("Gala — P1C")));
    EXPECT_TRUE(tags.contains(QStringLiteral(R"(["_tpl:Gala","_grp:GP3","_ref:P1C"])")));
    // The first eleven saved members all carry a group tag after the template tag.
    for (size_t i = 0; i < 11; ++i)
        EXPECT_TRUE(tags[int(i)].startsWith(QStringLiteral(R"(["_tpl:Gala","_grp:)"))) << tags[int(i)].toStdString();
    const Template& p1c = documents[size_t(names.indexOf(QStringLiteral("Gala — P1C")))];
    EXPECT_EQ(p1c.canvas.width(), 1200);
    EXPECT_EQ(p1c.canvas.height(), 1800);
    EXPECT_TRUE(p1c.findElement("title"));

    // Then both screens, with the background and ornaments only.
    EXPECT_EQ(tags[11], QStringLiteral(R"(["_tpl:Gala","_grp:screen"])"));
    const Template& screen = documents[11];
    EXPECT_EQ(screen.canvas.width(), 1920);
    EXPECT_EQ(screen.contentType, ContentType::Screen);
    EXPECT_TRUE(screen.findElement("star"));
    EXPECT_FALSE(screen.findElement("title"));
    // The second screen member is 1920 tall, a portrait canvas.
    EXPECT_EQ(documents[12].canvas.height(), 1920);
}

TEST_F(DuplicateBatch, AMissingFontStopsTheSeriesWithItsMessage)
{
    const GroupAdaptationResult result = run(perGroupBatch(design()), [](const Template&) {
        // Every thumbnail fails with a missing-font error naming "Pacifico".
        return failedFuture<QByteArray>(ErreurPoliceDuRendu(QStringLiteral("Pacifico")));
    });
    EXPECT_EQ(result.created, 0);
    EXPECT_EQ(result.withoutThumbnail, 1);
    ASSERT_TRUE(result.fontMessage);
    EXPECT_TRUE(result.fontMessage->text().contains(QStringLiteral("Pacifico")));
    // The failure stops the series: nothing counts as created, one member lacks its thumbnail, and
    // the font message names the font.
    EXPECT_EQ(names.size(), 1);   // the first member is saved, the rest not made
}

} // namespace
} // namespace vellumo::test
