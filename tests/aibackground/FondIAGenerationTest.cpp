/*
 * Tests the background generation pipeline and its helpers: the engine table of passes, credits
 * and durations, the choice of aspect ratio, the exact prompt texts, the working area of a
 * mirrored strip, and genererFondIA itself. genererFondIA is driven by an atelier that paints
 * references synchronously and a Transport that records each pass and answers from a script
 * indexed by pass number. run() waits on the resulting future with the event loop running and
 * returns its result.
 */
#include "AiBackgroundTestSupport.h"
#include "aibackground/FondIAConsignes.h"
#include "aibackground/GenererFondIA.h"
#include "core/Futures.h"
#include "support/EditorDocument.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace vellumo {
namespace {

using test::elementRecord;
using test::makeTemplate;

Json zone(const char* id, double x, double y, double w, double h, const Json& extra = Json::object())
{
    // Geometry is set after the record is built, so x, y, width and height always override the
    // same keys in extra.
    Json e = elementRecord(id, "photo_zone", 1, extra);
    jsonSet(e, "x", x);
    jsonSet(e, "y", y);
    jsonSet(e, "width", w);
    jsonSet(e, "height", h);
    return e;
}

// The real atelier over the synchronous paint pass (no fonts to prepare:
// the reference holds photo zones only).
FondIAAtelier syncAtelier()
{
    // renderLayoutImage already runs synchronously here, so its image is wrapped in an
    // already-finished future.
    return FondIAAtelier([](const Template& t, const RenderOptions& o) { return readyFuture(renderLayoutImage(t, o)); });
}

TEST(FondIAMoteurs, CostsDurationsAndLookUp)
{
    struct Case
    {
        const char* id;
        ContentType type;
        int passes, credits, seconds;
    };
    // The two-pass engine costs double for layouts (2 passes, 30 credits) against one pass and 15
    // credits for screens. The other engine costs the same for both.
    const Case cases[] = {
        {"gemini", ContentType::Layout, 2, 30, 40},
        {"gemini", ContentType::Screen, 1, 15, 15},
        {"gpt", ContentType::Layout, 1, 25, 75},
        {"gpt", ContentType::Screen, 1, 25, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + std::string(toString(c.type)));
        const MoteurFondIA& m = moteurParId(c.id);
        EXPECT_EQ(nombreDePasses(m, c.type), c.passes);
        EXPECT_EQ(coutEnCredits(m, c.type), c.credits);
        EXPECT_EQ(dureeIndicative(m, c.type), c.seconds);
    }
    // An unknown id throws std::invalid_argument, and the message ends with that id.
    try {
        moteurParId("dalle");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Moteur de fond IA inconnu : dalle");
    }
}

TEST(FondIAMoteurs, ChoosesTheTightestRatio)
{
    struct Case
    {
        int w, h;
        const char* ratio;
        int boxW, boxH, x, y;
    };
    // Each case gives the box of a listed ratio that encloses w by h with the least area, centred
    // on the layout. For 3000 by 1000 at 21:9 the height is ceil(3000 × 9 / 21) = ceil(1285.7) =
    // 1286, and the 286 pixels of padding split 143 above.
    const Case cases[] = {
        {1200, 1800, "2:3", 1200, 1800, 0, 0},
        {1920, 1080, "16:9", 1920, 1080, 0, 0},
        {1080, 1920, "9:16", 1080, 1920, 0, 0},
        {600, 1800, "9:16", 1013, 1800, 206, 0},   // odd padding rounds down on the left
        {1001, 1000, "1:1", 1001, 1001, 0, 0},      // ceil keeps the area inside the box
        {1000, 1000, "1:1", 1000, 1000, 0, 0},
        {3000, 1000, "21:9", 3000, 1286, 0, 143},
        {1500, 1000, "3:2", 1500, 1000, 0, 0},
        {1, 1, "1:1", 1, 1, 0, 0},
        // 7 x 5: 4:3 and 5:4 give 7 x 6 = 42, 3:2 gives 8 x 5 = 40.
        {7, 5, "3:2", 8, 5, 0, 0},
        {4, 3, "4:3", 4, 3, 0, 0},
        // 5 x 4: 5:4 exactly (20) beats 4:3 (6 x 4 = 24).
        {5, 4, "5:4", 5, 4, 0, 0},
        // 2 x 1: 16:9 (2 x 2) and 21:9 (3 x 1 = 3): 21:9 wins; 3 x 2: 3:2.
        {2, 1, "21:9", 3, 1, 0, 0},
        // 1 x 2: every ratio but the wide ones ties at a 2 x 2 box: the first listed wins.
        {1, 2, "1:1", 2, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const Cadrage k = choisirRatio(c.w, c.h);
        EXPECT_EQ(k.ratio, QString::fromLatin1(c.ratio));
        EXPECT_EQ(QRect(k.x, k.y, k.largeur, k.hauteur), QRect(c.x, c.y, c.boxW, c.boxH));
        // The useful size is always the layout's own size, whatever the box.
        EXPECT_EQ(QSize(k.largeurUtile, k.hauteurUtile), QSize(c.w, c.h));
    }
}

TEST(FondIAConsignes, PromptsAreVerbatim)
{
    // The theme is trimmed ("  jungle  " ends as "Theme: jungle"). The second engine's prompt has
    // one more rule line, hence 6 newlines against 5.
    const QString gemini = construireConsigne(TypeConsigne::Masque, QStringLiteral("  jungle  "), 1200, 1800, "gemini");
    EXPECT_TRUE(gemini.startsWith(QStringLiteral(
        "This image is a photobooth print template. The flat gray rounded rectangles are PHOTO WINDOWS: they will be "
        "cut out later and replaced by the guests' photos. Redesign only the background and decoration of this "
        "template, following the theme below.\nStrict rules:\n- Keep exactly")));
    EXPECT_TRUE(gemini.endsWith(QStringLiteral("watermark.\nTheme: jungle")));
    EXPECT_EQ(gemini.count(QLatin1Char('\n')), 5);

    const QString gpt = construireConsigne(TypeConsigne::Masque, QStringLiteral("jungle"), 1200, 1800, "gpt");
    EXPECT_TRUE(gpt.contains(QStringLiteral("\n- Do NOT keep the gray rectangles and do not draw any frame, border or "
                                            "shadow for them: simply continue")));
    EXPECT_TRUE(gpt.endsWith(QStringLiteral("watermark.\nTheme: jungle")));
    EXPECT_EQ(gpt.count(QLatin1Char('\n')), 6);

    // The screen prompt is trimmed but otherwise kept as typed: "{format}" inside the theme is not
    // replaced, while the real format is written out as "paysage 1920×1080".
    EXPECT_EQ(construireConsigne(TypeConsigne::Ecran, QStringLiteral(" mer {format} "), 1920, 1080, "gpt"),
        QStringLiteral("Crée un fond d’interface sur le thème mer {format}, au format paysage 1920×1080. Répartis le "
                       "décor en périphérie selon la composition, en préservant une grande zone centrale dégagée et "
                       "homogène. Garde les quatre angles sobres pour les commandes. Éléments reconnaissables mais "
                       "discrets, contraste modéré, sans détails envahissants ni points lumineux dominants. Aucun "
                       "texte ni logo."));
    EXPECT_EQ(descriptionDuFormat(1080, 1920), QStringLiteral("portrait 1080×1920"));
    EXPECT_EQ(descriptionDuFormat(800, 800), QStringLiteral("carré 800×800"));
    EXPECT_TRUE(QString::fromUtf8(CONSIGNE_SECONDE_PASSE.data(), qsizetype(CONSIGNE_SECONDE_PASSE.size()))
                    .startsWith(QStringLiteral("Edit this image. Replace every flat gray rounded rectangle")));
}

// A fake transport that records the passes and answers from a script.
struct Transport
{
    QList<DemandePasse> seen;
    std::function<ResultatPasse(int index, const DemandePasse&)> script;

    // The index passed to script is the 0-based pass number, taken after the request is recorded.
    // The lambda captures this, so the Transport must outlive the generation.
    std::function<QFuture<ResultatPasse>(const DemandePasse&)> demander()
    {
        return [this](const DemandePasse& d) {
            seen.append(d);
            return readyFuture(script(int(seen.size()) - 1, d));
        };
    }
};

ResultatPasse answerWith(const QImage& image)
{
    ResultatPasse r;
    r.ok = true;
    r.image = test::dataUrlOf(image);
    return r;
}

// A generated answer: a red background with the reference's gray left in
// the zones, as an engine that kept the windows gives it.
QImage answerKeepingZones(const ImageSourcePtr& reference, QColor background = QColor(200, 30, 40))
{
    // Every pixel that is not exactly the reference's zone gray becomes background, so the zones
    // stay gray the way a first pass that keeps the windows returns them.
    QImage image = test::decodedDataUrl(reference).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != QColor(0x80, 0x80, 0x80))
                image.setPixelColor(x, y, background);
    return image;
}

ResultatFondIA run(const DemandeFondIA& demande, DependancesFondIA deps)
{
    // The context object lives on the stack for the whole wait, so the continuations tied to it
    // stay valid until the result is read.
    QObject context;
    QFuture<ResultatFondIA> f = genererFondIA(demande, deps, &context);
    EXPECT_TRUE(test::waitFor(f));
    return f.result();
}

Template printLayout()
{
    // The layout gives the reference things it must leave out: a background colour and a zone with
    // a shadow.
    return makeTemplate(Json{{"width", 1200}, {"height", 1800}, {"backgroundColor", "#123456"}},
        {zone("z1", 100, 100, 400, 300, Json{{"shadowEnabled", true}}), elementRecord("t1", "text", 2)});
}

TEST(GenererFondIA, PrintLayoutWithGeminiMakesTwoPassesOnAPlainReference)
{
    Transport transport;
    ImageSourcePtr first;
    transport.script = [&first](int index, const DemandePasse& d) {
        if (index > 0)
            return answerWith(test::filledImage(1200, 1800, Qt::darkGreen));
        ResultatPasse r = answerWith(answerKeepingZones(d.reference));
        first = r.image;
        return r;
    };
    // A 1200 by 1800 layout is exactly 2:3, so the reference has no padding. The first pass sends
    // the masked reference with the theme prompt, and the second pass edits the first pass's
    // image.
    DemandeFondIA demande{printLayout(), ContentType::Layout, &moteurParId("gemini"), QStringLiteral("jungle")};
    const ResultatFondIA r = run(demande, {syncAtelier(), transport.demander()});

    ASSERT_TRUE(r.ok) << r.code.toStdString();
    EXPECT_EQ(QSize(r.largeur, r.hauteur), QSize(1200, 1800));
    EXPECT_EQ(r.image->mediaType(), "image/jpeg");
    EXPECT_FALSE(r.secondePasseEchouee);
    ASSERT_EQ(transport.seen.size(), 2);
    EXPECT_EQ(transport.seen[0].ratio, QStringLiteral("2:3"));
    EXPECT_TRUE(transport.seen[0].consigne.endsWith(QStringLiteral("Theme: jungle")));
    const QImage reference = test::decodedDataUrl(transport.seen[0].reference);
    EXPECT_EQ(reference.size(), QSize(1200, 1800));
    // (300, 250) lies inside the zone, which spans x 100 to 500 and y 100 to 400. (503, 250) is
    // just past its right edge, where a shadow would fall.
    EXPECT_EQ(reference.pixelColor(300, 250), QColor(0x80, 0x80, 0x80)); // inside the zone
    EXPECT_EQ(reference.pixelColor(900, 1500), QColor(Qt::white));        // the background is not sent
    EXPECT_EQ(reference.pixelColor(503, 250), QColor(Qt::white));         // no shadow beside the zone
    EXPECT_TRUE(transport.seen[1].consigne.startsWith(QStringLiteral("Edit this image.")));
    EXPECT_EQ(transport.seen[1].reference, first);
    // The final image comes from the second pass and is sent as JPEG.
    EXPECT_EQ(test::decodedDataUrl(r.image).pixelColor(600, 900).green(), QColor(Qt::darkGreen).green());
}

TEST(GenererFondIA, MirroredStripSendsItsFirstHalfOnly)
{
    Template strip = makeTemplate(
        Json{{"width", 1200}, {"height", 1800}, {"twoCutEnabled", true}, {"twoCutMirror", true}},
        {zone("left", 100, 100, 300, 300), zone("right", 700, 100, 300, 300), zone("across", 500, 900, 200, 200),
            elementRecord("deco", "text", 3, Json{{"x", 800}})});
    // For a mirrored two-cut strip, only the left 600 pixels are worked on. The zone wholly in the
    // right half is dropped, while the zone crossing the middle and the text element stay.
    const Template area = zoneDeTravail(strip);
    EXPECT_EQ(area.canvas.width(), 600);
    EXPECT_FALSE(area.canvas.twoCutEnabled());
    std::vector<std::string> ids;
    for (const Element& e : area.elements)
        ids.push_back(e.id());
    EXPECT_EQ(ids, (std::vector<std::string>{"left", "across", "deco"}));

    Transport transport;
    transport.script = [](int, const DemandePasse& d) { return answerWith(answerKeepingZones(d.reference)); };
    const ResultatFondIA r = run(DemandeFondIA{strip, ContentType::Layout, &moteurParId("gpt"), QStringLiteral("x")},
        {syncAtelier(), transport.demander()});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(QSize(r.largeur, r.hauteur), QSize(600, 1800));
    ASSERT_EQ(transport.seen.size(), 1); // gpt: one pass
    EXPECT_EQ(transport.seen[0].ratio, QStringLiteral("9:16"));
    const QImage reference = test::decodedDataUrl(transport.seen[0].reference);
    // A 600 by 1800 area gets the same 1013 by 1800 9:16 box as in the ratio table, with 206
    // pixels of padding on the left. Pixel 406 is the left zone's x of 100 plus that offset and
    // 100 more, so it lies inside that zone.
    EXPECT_EQ(reference.size(), QSize(1013, 1800));
    EXPECT_EQ(reference.pixelColor(206 + 200, 250), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(reference.pixelColor(100, 250), QColor(Qt::white)); // padding
}

TEST(GenererFondIA, ScreenSendsOnlyAPrompt)
{
    Transport transport;
    // The answer comes back at 1152 by 2048, and the result is brought to the screen's 1080 by
    // 1920.
    transport.script = [](int, const DemandePasse&) { return answerWith(test::filledImage(1152, 2048, Qt::blue)); };
    Template screen = makeTemplate(Json{{"width", 1080}, {"height", 1920}}, {zone("z", 10, 10, 100, 100)});
    screen.contentType = ContentType::Screen;
    const ResultatFondIA r = run(DemandeFondIA{screen, ContentType::Screen, &moteurParId("gemini"),
                                     QStringLiteral("plage tropicale")},
        {syncAtelier(), transport.demander()});
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(transport.seen.size(), 1);
    // Screens send a prompt alone, with no reference image and a single pass even with the
    // two-pass engine.
    EXPECT_FALSE(transport.seen[0].reference);
    EXPECT_TRUE(transport.seen[0].consigne.contains(QStringLiteral("plage tropicale")));
    EXPECT_TRUE(transport.seen[0].consigne.contains(QStringLiteral("portrait 1080×1920")));
    EXPECT_EQ(test::decodedDataUrl(r.image).size(), QSize(1080, 1920));
}

TEST(GenererFondIA, FailedSecondPassFallsBackToTheSmoothedFirstPass)
{
    Transport transport;
    transport.script = [](int index, const DemandePasse& d) {
        if (index == 0)
            return answerWith(answerKeepingZones(d.reference));
        return ResultatPasse::echec(QStringLiteral("E_SERVICE"), QStringLiteral("delai depasse (180000 ms)"));
    };
    test::LogCapture logs;
    const ResultatFondIA r = run(
        DemandeFondIA{printLayout(), ContentType::Layout, &moteurParId("gemini"), QStringLiteral("jungle")},
        {syncAtelier(), transport.demander()});
    // A failed second pass still gives ok, with the flag set and the pass code kept. The log
    // reports the code with _PASSE2 appended.
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.secondePasseEchouee);
    EXPECT_EQ(r.codeSecondePasse, QStringLiteral("E_SERVICE"));
    EXPECT_EQ(logs.count(QStringLiteral("[fondIA] seconde passe en échec : E_SERVICE_PASSE2 — repli fondu sur la 1re passe")), 1);
    // The zone is filled from the red around it, not left gray.
    const QColor inside = test::decodedDataUrl(r.image).pixelColor(300, 250);
    // The gray zone of the first pass is filled from the red around it, so its centre reads
    // strongly red with little green.
    EXPECT_GT(inside.red(), 150);
    EXPECT_LT(inside.green(), 80);
}

TEST(GenererFondIA, FailuresAnswerCodes)
{
    DemandeFondIA print{printLayout(), ContentType::Layout, &moteurParId("gpt"), QStringLiteral("x")};
    {
        SCOPED_TRACE("first pass refused");
        Transport transport;
        transport.script = [](int, const DemandePasse&) {
            // A first-pass refusal passes its code and top-up link straight through. apresDebit
            // stays false.
            ResultatPasse r = ResultatPasse::echec(QStringLiteral("E_CREDITS"), QStringLiteral("HTTP 402"));
            r.lienRecharge = QStringLiteral("https://shop.example");
            return r;
        };
        const ResultatFondIA r = run(print, {syncAtelier(), transport.demander()});
        EXPECT_EQ(r.code, QStringLiteral("E_CREDITS"));
        EXPECT_EQ(r.lienRecharge, QStringLiteral("https://shop.example"));
        EXPECT_FALSE(r.apresDebit);
    }
    {
        SCOPED_TRACE("reference cannot be drawn");
        Transport transport;
        transport.script = [](int, const DemandePasse&) { return answerWith(test::filledImage(4, 4, Qt::red)); };
        // A reference that cannot be rendered fails with E_IMAGE before any pass is sent.
        FondIAAtelier broken([](const Template&, const RenderOptions&) {
            return failedFuture<QImage>(RenderError(ERROR_NO_CONTEXT));
        });
        test::LogCapture logs;
        const ResultatFondIA r = run(print, {broken, transport.demander()});
        EXPECT_EQ(r.code, QStringLiteral("E_IMAGE"));
        EXPECT_TRUE(transport.seen.isEmpty());
        EXPECT_EQ(logs.count(QStringLiteral("[fondIA] référence illisible")), 1);
    }
    {
        SCOPED_TRACE("answer does not decode");
        Transport transport;
        transport.script = [](int, const DemandePasse&) {
            ResultatPasse r;
            r.ok = true;
            // The payload does not decode as an image; the run must fail with E_IMAGE and log the
            // retouch step as failed.
            r.image = ImageSource::make("data:image/png;base64,bm90IGFuIGltYWdl");
            return r;
        };
        test::LogCapture logs;
        const ResultatFondIA r = run(print, {syncAtelier(), transport.demander()});
        EXPECT_EQ(r.code, QStringLiteral("E_IMAGE"));
        EXPECT_EQ(logs.count(QStringLiteral("[fondIA] retouche en échec")), 1);
    }
    {
        SCOPED_TRACE("video");
        DemandeFondIA video = print;
        video.contentType = ContentType::Video;
        QObject context;
        // Video is rejected by a synchronous throw from genererFondIA itself. The transport is
        // left empty because it must never be reached.
        EXPECT_THROW(genererFondIA(video, {syncAtelier(), {}}, &context), std::invalid_argument);
    }
}

} // namespace
} // namespace vellumo
