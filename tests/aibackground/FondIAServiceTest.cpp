/*
 * Tests FondIAService against a local FakeImageService. Each test scripts replies per path, builds
 * an HttpClient and a service whose Config points at that server, starts demanderImage or
 * lireSolde, and waits on the returned future. It then checks the ResultatPasse or SoldeFondIA
 * fields, the requests the server recorded, and the captured log lines. A failure is expected to
 * carry a short code, an apresDebit flag, a detail text and an optional recharge link, and neither
 * the key nor URL query values may reach details or logs. The free helpers classerRefus,
 * resumeHttp, masquerRequetes, lireCleCloud and ouvrirLienExterne are checked directly against
 * tables of cases.
 */
#include "AiBackgroundTestSupport.h"
#include "aibackground/FondIAMoteurs.h"
#include "aibackground/FondIAService.h"
#include "platform/ShellService.h"
#include "support/DroppingFront.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace vellumo {
namespace {

using test::FakeImageService;
using test::FakeReply;

// The only key the config callback yields; tests compare the Authorization header to it and scan
// every captured log line for it.
constexpr const char* KEY = "sk-test-0123456789";
// Paths the server is scripted on, also used to fetch the requests it recorded for each route.
const QString IMAGE = QStringLiteral("/api/v1/image");
const QString BALANCE = QStringLiteral("/api/v1/credits/balance");

class FondIAServiceTest : public ::testing::Test
{
protected:
    void SetUp() override { FakeImageService::trustTestCertificate(); }

    // The model name and the 2K resolution seen in the sent body are not set here, so they come
    // from the gemini engine entry or the service; a null reference makes the body omit image_urls
    // entirely.
    static DemandePasse demande(ImageSourcePtr reference = nullptr)
    {
        DemandePasse d;
        d.moteur = &moteurParId("gemini");
        d.consigne = QStringLiteral("Theme: jungle");
        d.ratio = QStringLiteral("2:3");
        d.reference = std::move(reference);
        return d;
    }

    // The default limit of 10000 ms keeps normal cases clear of the timer; the time-limit tests
    // pass 80 or 300 ms so that a held reply expires quickly.
    FondIAService::Config config(int delaiMs = 10000)
    {
        FondIAService::Config c;
        c.base = server.baseUrl();
        c.delaiMs = delaiMs;
        // A ready future, so the service gets the key without waiting.
        c.cle = [] { return QtFuture::makeReadyFuture(QString::fromLatin1(KEY)); };
        return c;
    }

    // The client and service live only for this call, so each pass starts with no state kept from
    // an earlier pass in the same test.
    ResultatPasse pass(FondIAService::Config c, DemandePasse d = demande())
    {
        HttpClient http(test::cloudCapabilities(server.baseUrl()));
        FondIAService service(http, std::move(c));
        QFuture<ResultatPasse> f = service.demanderImage(d);
        EXPECT_TRUE(test::waitFor(f));
        return f.result();
    }

    SoldeFondIA balance(int delaiMs = 10000)
    {
        HttpClient http(test::cloudCapabilities(server.baseUrl()));
        FondIAService service(http, config(delaiMs));
        QFuture<SoldeFondIA> f = service.lireSolde();
        EXPECT_TRUE(test::waitFor(f));
        return f.result();
    }

    // Replaces every {base} placeholder, so media URLs in scripted bodies point back at this
    // test's server whatever port it got.
    QByteArray withBase(QByteArray body) const { return body.replace("{base}", server.baseUrl().toUtf8()); }

    FakeImageService server;
};

// A 6 x 9 red image; the first test expects it back as that size with media type image/png.
QByteArray pngBase64()
{
    return test::encoded(test::filledImage(6, 9, Qt::red)).toBase64();
}

TEST_F(FondIAServiceTest, SendsTheRequestToTheBaseWithTheKeyAndReadsAnInlineImage)
{
    // Here base64 holds bare data, while the next test sends a full data URL in the same field;
    // both must decode.
    server.answer(IMAGE, {200, R"({"status":"completed","result":{"result":{"base64":")" + pngBase64() +
                                   R"("}},"credits_consumed":15,"request_id":"req-7"})"});
    test::LogCapture logs;
    // The reference data URL is expected verbatim inside image_urls.
    const ResultatPasse r = pass(config(), demande(ImageSource::make("data:image/png;base64,AAAA")));

    ASSERT_TRUE(r.ok) << r.code.toStdString();
    EXPECT_EQ(test::decodedDataUrl(r.image).size(), QSize(6, 9));
    EXPECT_EQ(r.image->mediaType(), "image/png");
    // credits_consumed and request_id map to optional fields; the next test shows both stay empty
    // when the body lacks them.
    EXPECT_EQ(r.creditsConsommes, 15.0);
    EXPECT_EQ(r.requestId, QStringLiteral("req-7"));

    const auto sent = server.requests(IMAGE);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].header("Authorization"), QByteArray("Bearer ") + KEY);
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    // Compared byte for byte, so key order and spacing in the serialised JSON matter.
    EXPECT_EQ(sent[0].body,
        R"({"provider":"gemini","model":"gemini-3.1-flash-image","prompt":"Theme: jungle",)"
        R"("parameters":{"ratio":"2:3","resolution":"2K"},"image_urls":["data:image/png;base64,AAAA"],"source":"vellumo"})");
    for (const QString& line : logs.messages())
        EXPECT_FALSE(line.contains(QLatin1String(KEY)));
}

TEST_F(FondIAServiceTest, NoReferenceSendsNoImageList)
{
    server.answer(IMAGE, {200, R"({"result":{"result":{"base64":"data:image/png;base64,)" + pngBase64() + R"("}}})"});
    const ResultatPasse r = pass(config());
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(server.requests(IMAGE)[0].body.contains("image_urls"));
    EXPECT_FALSE(r.creditsConsommes.has_value());
    EXPECT_FALSE(r.requestId.has_value());
}

TEST_F(FondIAServiceTest, DownloadsTheMediaWithoutTheKey)
{
    const QByteArray jpeg = test::encoded(test::filledImage(8, 4, Qt::blue), "JPEG");
    struct Case
    {
        const char* name;
        QByteArray body;
    };
    // Case two: the inner url is plain http, so the service must fall back to the https url one
    // level up.
    const std::vector<Case> cases = {
        {"inner url", R"j({"status":"success","result":{"result":{"url":"{base}/media/a.jpg?sig=1"}}})j"},
        {"outer url when the inner one is not https",
            R"j({"result":{"url":"{base}/media/a.jpg?sig=1","result":{"url":"http://127.0.0.1:1/a.jpg"}}})j"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(IMAGE, {200, withBase(c.body)});
        // The media reply's type is mixed case with a parameter; the expected mediaType image/jpeg
        // shows it is lowercased and stripped.
        server.answer(QStringLiteral("/media/a.jpg"), {200, jpeg, "Image/JPEG; charset=binary"});
        // Recorded requests accumulate across loop iterations, so the count is taken before each
        // pass and must grow by exactly one.
        const int before = int(server.requests(QStringLiteral("/media/a.jpg")).size());
        const ResultatPasse r = pass(config());
        ASSERT_TRUE(r.ok) << r.code.toStdString() << " " << r.detail.toStdString();
        EXPECT_EQ(r.image->mediaType(), "image/jpeg");
        EXPECT_EQ(test::decodedDataUrl(r.image).size(), QSize(8, 4));
        const auto got = server.requests(QStringLiteral("/media/a.jpg"));
        ASSERT_EQ(got.size(), before + 1);
        // The media fetch must not carry the bearer key.
        EXPECT_TRUE(got.last().header("Authorization").isEmpty());
    }
}

// Every failing answer of the image request and of the media download.
TEST_F(FondIAServiceTest, FailuresBecomeCodes)
{
    // The X-Sig query lets each case check that URL queries are masked out of details and logs.
    const QByteArray okUrl = R"j({"result":{"result":{"url":"{base}/media/m.png?X-Sig=SECRET"}}})j";
    struct Case
    {
        const char* name;
        FakeReply image;
        std::optional<FakeReply> media;
        const char* code;
        bool apresDebit;
        const char* detail;
        // Only the 402 case with an https cta_url sets a link; the http one yields none.
        std::optional<QString> lien = std::nullopt;
    };
    // apresDebit is true only once a 2xx image answer has come back (a body cut after 2xx headers,
    // media 500, media outside the scope). A media 404 or 410 gives E_IMAGE without it, and a
    // status holding blanks is reported as status=?.
    const std::vector<Case> cases = {
        {"402 with an https link", {402, R"j({"detail":{"message":"no credits","cta_url":"https://shop.example/top-up"}})j"},
            {}, "E_CREDITS", false, "HTTP 402", QStringLiteral("https://shop.example/top-up")},
        {"402 with an http link", {402, R"j({"detail":{"cta_url":"http://shop.example/top-up"}})j"}, {}, "E_CREDITS",
            false, "HTTP 402"},
        {"400 resolution tier", {400, R"j({"detail":"Resolution tier '2K' is not offered for this model"})j"}, {},
            "E_MOTEUR", false, "HTTP 400"},
        {"400 safety block", {400, R"j({"detail":"Blocked by the safety system"})j"}, {}, "E_REFUS", false, "HTTP 400"},
        {"400 unrelated sentence", {400, R"j({"detail":"Something odd happened"})j"}, {}, "E_SERVICE", false, "HTTP 400"},
        {"503", {503, R"j({"detail":"down"})j"}, {}, "E_SERVICE", false, "HTTP 503 down"},
        {"401 refused key", {401, R"j({"detail":"Invalid API key"})j"}, {}, "E_CLE", false, "HTTP 401"},
        {"403 key without rights", {403, R"j({"detail":"Forbidden"})j"}, {}, "E_CLE", false, "HTTP 403 Forbidden"},
        {"status not finished", {200, R"j({"status":"pending","result":{}})j"}, {}, "E_IMAGE", false, "status=pending"},
        {"status with blanks", {200, R"j({"status":"in progress"})j"}, {}, "E_IMAGE", false, "status=?"},
        {"body not JSON", {200, "<html>oops</html>", "text/html"}, {}, "E_IMAGE", false, "illisible"},
        {"no image", {200, R"j({"result":{"result":{}}})j"}, {}, "E_IMAGE", false, "sans image"},
        {"only an http url", {200, R"j({"result":{"result":{"url":"http://127.0.0.1:1/a.png"}}})j"}, {}, "E_IMAGE",
            false, "sans image"},
        {"body cut after the 2xx headers", {200, R"j({"result":{"result":{"base64":"xxxxxxxxxxxxxxxx"}}})j",
                                               "application/json", false, 10},
            {}, "E_RESEAU", true, ""},
        {"media 404", {200, okUrl}, FakeReply{404, "gone"}, "E_IMAGE", false, "telechargement du media HTTP 404"},
        {"media 410", {200, okUrl}, FakeReply{410, "gone"}, "E_IMAGE", false, "telechargement du media HTTP 410"},
        {"media 500", {200, okUrl}, FakeReply{500, "boom"}, "E_SERVICE", true, "telechargement du media HTTP 500"},
        {"media empty", {200, okUrl}, FakeReply{200, "", "image/png"}, "E_IMAGE", false, "corps vide"},
        {"media outside the scope", {200, R"j({"result":{"result":{"url":"https://127.0.0.2:9/m.png?X-Sig=SECRET"}}})j"},
            {}, "E_NON_PARTIE", true, "?…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied because c is const and its body still needs {base} filled in.
        FakeReply image = c.image;
        image.body = withBase(image.body);
        server.answer(IMAGE, image);
        if (c.media)
            server.answer(QStringLiteral("/media/m.png"), *c.media);
        test::LogCapture logs;
        const ResultatPasse r = pass(config());
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.code, QString::fromLatin1(c.code));
        EXPECT_EQ(r.apresDebit, c.apresDebit);
        EXPECT_TRUE(r.detail.contains(QString::fromUtf8(c.detail))) << r.detail.toStdString();
        EXPECT_FALSE(r.detail.contains(QLatin1String("SECRET")));
        EXPECT_EQ(r.lienRecharge, c.lien);
        // For example E_RESEAU after debit must log exactly one line matching "[fondIA] E_RESEAU
        // apres-debit ".
        const QString expectedLog = QStringLiteral("[fondIA] ") + QString::fromLatin1(c.code) +
            (c.apresDebit ? QStringLiteral(" apres-debit ") : QStringLiteral(" "));
        EXPECT_EQ(logs.count(expectedLog), 1) << logs.messages().join(QLatin1Char('\n')).toStdString();
        for (const QString& line : logs.messages()) {
            EXPECT_FALSE(line.contains(QLatin1String("SECRET"))) << line.toStdString();
            EXPECT_FALSE(line.contains(QLatin1String(KEY)));
        }
    }
}

TEST_F(FondIAServiceTest, TimeLimitCoversTheRequestAndTheDownload)
{
    {
        SCOPED_TRACE("image request held");
        // The fourth reply field holds the answer, so only the service's own timer can end the
        // request.
        server.answer(IMAGE, {200, "", "application/json", true});
        const ResultatPasse r = pass(config(80));
        EXPECT_EQ(r.code, QStringLiteral("E_SERVICE"));
        EXPECT_EQ(r.detail, QStringLiteral("delai depasse (80 ms)"));
        // Nothing came back, so the call is not counted as charged.
        EXPECT_FALSE(r.apresDebit);
    }
    {
        SCOPED_TRACE("media held");
        server.answer(IMAGE, {200, withBase(R"j({"result":{"result":{"url":"{base}/media/slow.png"}}})j")});
        // The image answer arrives, but the media is held; the same limit must still cut the
        // download.
        server.answer(QStringLiteral("/media/slow.png"), {200, "", "image/png", true});
        const ResultatPasse r = pass(config(300));
        EXPECT_EQ(r.code, QStringLiteral("E_SERVICE"));
        EXPECT_EQ(r.detail, QStringLiteral("delai depasse pendant le telechargement du media (300 ms)"));
        // The image request already succeeded, so the timeout counts as after debit.
        EXPECT_TRUE(r.apresDebit);
    }
}

TEST_F(FondIAServiceTest, UnreachableServiceIsANetworkFailureAndAForeignBaseNeverLeaves)
{
    {
        SCOPED_TRACE("closed port");
        QString closed;
        {
            // gone is destroyed at the closing brace, leaving closed as the base URL of a server
            // that no longer runs.
            FakeImageService gone;
            closed = gone.baseUrl();
        }
        FondIAService::Config c = config();
        c.base = closed;
        // Capabilities are built for the closed base so it is in scope and the failure is a
        // network one, not E_NON_PARTIE.
        HttpClient http(test::cloudCapabilities(closed));
        FondIAService service(http, c);
        auto f = service.demanderImage(demande());
        ASSERT_TRUE(test::waitFor(f));
        EXPECT_EQ(f.result().code, QStringLiteral("E_RESEAU"));
        EXPECT_FALSE(f.result().apresDebit);
    }
    {
        SCOPED_TRACE("base outside the scope");
        FondIAService::Config c = config();
        // This base is outside the capabilities made for server, so the service must refuse before
        // sending anything.
        c.base = QStringLiteral("https://127.0.0.3:4");
        const ResultatPasse r = pass(c);
        EXPECT_EQ(r.code, QStringLiteral("E_NON_PARTIE"));
        EXPECT_TRUE(server.requests().isEmpty());
    }
}

// A service that reads the request and drops the connection without an
// answer is asked once: a second image request would be charged again.
TEST_F(FondIAServiceTest, AServiceDroppingTheConnectionIsAskedOnce)
{
    // Accepts and reads each request, then drops the connection without replying.
    test::DroppingFront front;
    FondIAService::Config c = config();
    c.base = front.baseUrl();
    HttpClient http(test::cloudCapabilities(front.baseUrl()));
    FondIAService service(http, c);

    auto image = service.demanderImage(demande());
    ASSERT_TRUE(test::waitFor(image));
    EXPECT_EQ(image.result().code, QStringLiteral("E_RESEAU"));
    auto solde = service.lireSolde();
    ASSERT_TRUE(test::waitFor(solde));
    // The balance call reports the same dropped connection as raison reseau.
    EXPECT_EQ(solde.result().raison, QStringLiteral("reseau"));
    // Gives any retried request time to arrive before the counts are read.
    QTest::qWait(100); // room for a copy that must not come
    EXPECT_EQ(front.droppedCount(IMAGE), 1);
    EXPECT_EQ(front.droppedCount(BALANCE), 1);
}

TEST_F(FondIAServiceTest, ClassifiesErrorStatuses)
{
    struct Case
    {
        int status;
        const char* body;
        const char* code;
    };
    // 402 wins over any text; parenthesised tokens decide next (CONTENT_REJECTED gives E_REFUS
    // even at 500, MODEL_UNAVAILABLE gives E_MOTEUR). An unavailable Model or Provider is E_MOTEUR
    // at 400 but E_REFUS at 422, and an empty or missing detail at 400 is E_REFUS.
    const std::vector<Case> cases = {
        {400, R"j({"detail":"Prompt refused (CONTENT_REJECTED)"})j", "E_REFUS"},
        {500, R"j({"detail":"upstream (CONTENT_REJECTED)"})j", "E_REFUS"},
        {402, R"j({"detail":"Model 'x' unknown"})j", "E_CREDITS"},
        {503, R"j({"detail":"busy (MODEL_UNAVAILABLE)"})j", "E_MOTEUR"},
        {503, R"j({"detail":"busy (OVERLOADED)"})j", "E_SERVICE"},
        {400, R"j({"detail":"Model 'gpt-image-9' is not available"})j", "E_MOTEUR"},
        {400, R"j({"detail":"Provider 'acme' is not available"})j", "E_MOTEUR"},
        {422, R"j({"detail":"Model 'x' is not available"})j", "E_REFUS"},
        {400, R"j({"detail":"Bad ratio (INVALID_RATIO)"})j", "E_SERVICE"},
        {422, R"j({"detail":[{"loc":["body","prompt"],"msg":"field required"}]})j", "E_SERVICE"},
        {400, R"j({"detail":"Resolution tier '2K' unavailable"})j", "E_MOTEUR"},
        {422, R"j({"detail":"The request was REJECTED by moderation"})j", "E_REFUS"},
        {400, R"j({"detail":"Violates our Policy"})j", "E_REFUS"},
        {400, R"j({"detail":"The prompt is too long"})j", "E_SERVICE"},
        {400, R"j({"detail":""})j", "E_REFUS"},
        {400, R"j({"other":1})j", "E_REFUS"},
        {400, "", "E_REFUS"},
        {422, R"j({"detail":{"reason":"x"}})j", "E_REFUS"},
        {404, R"j({"detail":"Not Found"})j", "E_SERVICE"},
        {429, "", "E_SERVICE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        // An empty body stands for no JSON at all and is passed as a default Json rather than
        // parsed.
        const Json body = std::string_view(c.body).empty() ? Json() : Json::parse(c.body);
        EXPECT_EQ(classerRefus(c.status, body), QString::fromLatin1(c.code));
    }
}

TEST_F(FondIAServiceTest, SummarisesHttpFailuresAndMasksQueries)
{
    struct Case
    {
        int status;
        const char* body;
        const char* summary;
    };
    // A detail is appended only as a single blank-free word or a parenthesised token, for example
    // "Bad ratio given (INVALID_RATIO)" becomes "HTTP 400 INVALID_RATIO"; a list detail or empty
    // body leaves only the status.
    const std::vector<Case> cases = {
        {503, R"j({"detail":"MAINTENANCE"})j", "HTTP 503 MAINTENANCE"},
        {400, R"j({"detail":"Bad ratio given (INVALID_RATIO)"})j", "HTTP 400 INVALID_RATIO"},
        {400, R"j({"detail":"a sentence with blanks"})j", "HTTP 400"},
        {500, R"j({"detail":["x"]})j", "HTTP 500"},
        {502, "", "HTTP 502"},
    };
    for (const Case& c : cases) {
        const Json body = std::string_view(c.body).empty() ? Json() : Json::parse(c.body);
        EXPECT_EQ(resumeHttp(c.status, body), QString::fromLatin1(c.summary));
    }
    // Everything after each URL's question mark, up to a blank, quote or angle bracket, becomes an
    // ellipsis; the path stays.
    EXPECT_EQ(masquerRequetes(QStringLiteral("GET https://h/a.png?sig=1&x=2 failed, see \"https://h/b?c=3\" <https://h/?q>")),
        QStringLiteral("GET https://h/a.png?… failed, see \"https://h/b?…\" <https://h/?…>"));
}

TEST_F(FondIAServiceTest, ReadsTheBalance)
{
    struct Case
    {
        const char* name;
        FakeReply reply;
        bool ok;
        double credits;
        const char* raison;
    };
    // A string "12" is not accepted as a number; each failure kind maps to its own raison.
    const std::vector<Case> cases = {
        {"number", {200, R"j({"total_credits":42.5})j"}, true, 42.5, ""},
        {"not JSON", {200, "credits: 12", "text/plain"}, false, 0, "reponse"},
        {"not a number", {200, R"j({"total_credits":"12"})j"}, false, 0, "reponse"},
        {"error status", {500, R"j({"detail":"x"})j"}, false, 0, "http"},
        {"slow", {200, "", "application/json", true}, false, 0, "delai"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(BALANCE, c.reply);
        test::LogCapture logs;
        // Held replies get an 80 ms limit so the slow case ends quickly.
        const SoldeFondIA s = balance(c.reply.hold ? 80 : 10000);
        EXPECT_EQ(s.ok, c.ok);
        EXPECT_EQ(s.raison, QString::fromLatin1(c.raison));
        if (c.ok)
            EXPECT_EQ(s.credits, c.credits);
        else
            EXPECT_EQ(logs.count(QStringLiteral("[fondIA] solde indisponible ") + QString::fromLatin1(c.raison)), 1);
    }
    // Requests accumulate over all cases; the first one is checked for method and key.
    const auto sent = server.requests(BALANCE);
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].header("Authorization"), QByteArray("Bearer ") + KEY);
}

TEST_F(FondIAServiceTest, KeyComesFromTheEnvironmentFirst)
{
    QProcessEnvironment env;
    // The surrounding blanks must be trimmed from the value read.
    env.insert(QString::fromLatin1(CLE_CLOUD_VARIABLE), QStringLiteral(" from-env "));
    auto f = lireCleCloud(nullptr, env);
    ASSERT_TRUE(test::waitFor(f));
    EXPECT_EQ(f.result(), QStringLiteral("from-env"));
    // With the variable absent and a null first argument, the result is an empty string.
    auto none = lireCleCloud(nullptr, QProcessEnvironment());
    ASSERT_TRUE(test::waitFor(none));
    EXPECT_TRUE(none.result().isEmpty());
}

// Records each URL instead of opening it and refuses every detached start, so the test can see
// what was opened.
class RecordingLauncher : public DesktopLauncher
{
public:
    bool openUrl(const QUrl& url) override
    {
        opened.append(url.toString());
        return true;
    }
    bool startDetached(const QString&, const QStringList&) override { return false; }
    QStringList opened;
};

TEST(OuvrirLienExterne, OpensHttpsLinksOnly)
{
    auto launcher = std::make_shared<RecordingLauncher>();
    ShellService shell(test::cloudCapabilities(QStringLiteral("https://api.example")), launcher);
    test::LogCapture logs;
    // Both a plain http link and a javascript: link are refused, each logging the same line once.
    EXPECT_FALSE(ouvrirLienExterne(shell, QStringLiteral("http://shop.example/top-up")));
    EXPECT_FALSE(ouvrirLienExterne(shell, QStringLiteral("javascript:alert(1)")));
    EXPECT_EQ(logs.count(QStringLiteral("[lienExterne] lien refuse : pas une URL https")), 2);
    EXPECT_TRUE(ouvrirLienExterne(shell, QStringLiteral("https://shop.example/top-up")));
    EXPECT_EQ(launcher->opened, QStringList{QStringLiteral("https://shop.example/top-up")});
}

} // namespace
} // namespace vellumo
