/*
 * Tests parseDeepLink, which turns a link text into a DeepLinkResult: a desktop link carrying a
 * publish request, a project to open, a mask to import and a fallback mask in any mix, a web event
 * link, none, or invalid with a reason. It also tests the two pieces under it: LinkUrl::read,
 * which splits a URL into scheme, host, path and query items after the URL Standard's rules, and
 * decodeUriComponentStrict, which refuses percent escapes that are not valid UTF-8. Each test is a
 * table whose rows are compared through a one-line description, so a failing row shows the whole
 * result at once.
 */
#include "LiveTestSupport.h"
#include "live/DeepLinkParser.h"
#include "live/LinkUrl.h"
#include "live/LiveRecords.h"

#include <gtest/gtest.h>

using namespace vellumo;

namespace {

// Fields joined by bars; an empty event name leaves two bars together, as in "ev1||m1|gif".
QString describeMask(const std::optional<MaskReference>& m)
{
    if (!m)
        return QStringLiteral("-");
    return m->eventId + QLatin1Char('|') + m->eventName + QLatin1Char('|') + m->maskId + QLatin1Char('|') +
        captureModeText(m->mode);
}

// "type publier=<id>|<name> ouvrir=<project> importer=<ref> secours=<ref>",
// or "invalide: <raison>".
QString describe(const DeepLinkResult& r)
{
    if (r.type == DeepLinkResult::Type::Invalide)
        return QStringLiteral("invalide: ") + r.raison;
    // Kinds other than the desktop link print their own name, such as "aucun" or "evenement-web",
    // with no fields.
    if (r.type != DeepLinkResult::Type::LienBureau)
        return toString(r.type);
    return QStringLiteral("lien-bureau publier=%1 ouvrir=%2 importer=%3 secours=%4")
        .arg(r.publier ? r.publier->eventId + QLatin1Char('|') + r.publier->eventName : QStringLiteral("-"),
            r.ouvrirProjet.value_or(QStringLiteral("-")), describeMask(r.importerMasque), describeMask(r.masqueDeSecours));
}

} // namespace

TEST(ParseDeepLink, EveryKindOfLink)
{
    // Fifty-one characters, one more than a mask reference's event id may have; the row with its
    // first fifty passes.
    const QString longId = QString(51, QLatin1Char('e'));
    struct Row
    {
        QString url;
        QString expected;
    };
    // Rules the rows pin down: event_name is decoded twice, so %2520 becomes a blank and "100%25"
    // becomes "100%", whose second decode fails and invalidates the whole link; the first of two
    // event_id values wins and plus reads as a blank; a broken escape such as %ZZ% is kept as
    // written; the action name is case-sensitive while the scheme is not; a link with no "//"
    // finds no action; a mask reference needs one of the six lower-case modes, ids without slash
    // or control characters, and a mask id of at most 64; host and path can each name an action;
    // outer blanks are trimmed.
    const Row rows[] = {
        // publish
        {"vellumo://publish?event_id=42&event_name=Gala%2520annuel", "lien-bureau publier=42|Gala annuel ouvrir=- importer=- secours=-"},
        {"vellumo://publish?event_id=42&event_name=100%25", "invalide: URI malformed"},
        {"vellumo://publish?event_id=42&event_name=%25C3%25A9t%25C3%25A9", "lien-bureau publier=42|été ouvrir=- importer=- secours=-"},
        {"vellumo://publish?event_id=42&event_name=%25C3", "invalide: URI malformed"},
        {"vellumo://publish?event_id=42", "lien-bureau publier=42| ouvrir=- importer=- secours=-"},
        {"vellumo://publish?event_name=x", "aucun"},
        {"vellumo://publish?event_id=", "aucun"},
        {"vellumo://publish?event_id=a+b&event_id=second", "lien-bureau publier=a b| ouvrir=- importer=- secours=-"},
        {"vellumo://publish?event_id=%ZZ%", "lien-bureau publier=%ZZ%| ouvrir=- importer=- secours=-"},
        {"vellumo:///publish?event_id=1", "lien-bureau publier=1| ouvrir=- importer=- secours=-"},
        {"vellumo:////publish?event_id=1", "lien-bureau publier=1| ouvrir=- importer=- secours=-"},
        {"vellumo://x/./publish?event_id=1", "lien-bureau publier=1| ouvrir=- importer=- secours=-"},
        {"vellumo://publish/?event_id=1", "lien-bureau publier=1| ouvrir=- importer=- secours=-"},
        {"vellumo://PUBLISH?event_id=1", "aucun"},
        {"VELLUMO://publish?event_id=1", "lien-bureau publier=1| ouvrir=- importer=- secours=-"},
        {"VELLUMO://", "aucun"},
        {"vellumo:publish?event_id=1", "aucun"},
        // the publish event id is any text; a mask reference's is not
        {"vellumo://publish?event_id=ev1%0A", "lien-bureau publier=ev1\n| ouvrir=- importer=- secours=-"},
        // open
        {"vellumo://open?project=p1&event_id=ev1&mask_id=m1&mode=gif", "lien-bureau publier=- ouvrir=p1 importer=- secours=ev1||m1|gif"},
        {"vellumo://open?project=p1&event_id=ev1&mask_id=m1", "lien-bureau publier=- ouvrir=p1 importer=- secours=-"},
        {"vellumo://open?project=../x", "lien-bureau publier=- ouvrir=../x importer=- secours=-"},
        {"vellumo://open?project=a%26b%3Dc", "lien-bureau publier=- ouvrir=a&b=c importer=- secours=-"},
        {"vellumo://open", "aucun"},
        // import-mask
        {"vellumo://import-mask?event_id=ev1&mask_id=m1&mode=photo_ia", "lien-bureau publier=- ouvrir=- importer=ev1||m1|photo_ia secours=-"},
        {"vellumo://import-mask?event_id=ev1&event_name=F%C3%AAte+%252&mask_id=m1&mode=video_hd", "lien-bureau publier=- ouvrir=- importer=ev1|Fête %2|m1|video_hd secours=-"},
        {"vellumo://import-mask?event_id=ev1&mask_id=m1&mode=selfie", "aucun"},
        {"vellumo://import-mask?event_id=" + longId + "&mask_id=m1&mode=gif", "aucun"},
        {"vellumo://import-mask?event_id=" + longId.left(50) + "&mask_id=m1&mode=gif", "lien-bureau publier=- ouvrir=- importer=" + longId.left(50) + "||m1|gif secours=-"},
        {"vellumo://import-mask?event_id=ev1&mask_id=" + QString(65, 'm') + "&mode=gif", "aucun"},
        {"vellumo://import-mask?event_id=ev1&mask_id=a/b&mode=photo_ia", "aucun"},
        {"vellumo://import-mask?event_id=ev1%0A&mask_id=m1&mode=gif", "aucun"},
        {"vellumo://import-mask?event_id=ev1&mask_id=m1&mode=GIF", "aucun"},
        // several requests: host and path
        {"vellumo://open/publish?project=p1&event_id=ev1", "lien-bureau publier=ev1| ouvrir=p1 importer=- secours=-"},
        {"vellumo://import-mask//publish?event_id=ev1&mask_id=m1&mode=gif", "lien-bureau publier=ev1| ouvrir=- importer=ev1||m1|gif secours=-"},
        // unknown actions and other schemes
        {"vellumo://export?event_id=1", "aucun"},
        {"https://orlane.example/form?evenement=12", "evenement-web"},
        {"http://orlane.example/?a=1&evenement", "evenement-web"},
        {"https://orl%61ne.example?evenement=2", "evenement-web"},
        {"https://orl%zzne.example?evenement=2", "invalide: URL invalide : hôte ou port incorrect"},
        {"https://orlane.example/publish?event_id=1", "aucun"},
        {"orlane://publish?event_id=1", "aucun"},
        {"mailto:publish?event_id=1", "aucun"},
        // texts that are no URL
        {"publish?event_id=1", "invalide: URL invalide : schéma absent"},
        {"", "invalide: URL invalide : schéma absent"},
        {"https://?evenement=1", "invalide: URL invalide : hôte ou port incorrect"},
        {"vellumo://publish:99999?event_id=1", "invalide: URL invalide : hôte ou port incorrect"},
        {"vellumo://pub<lish?event_id=1", "invalide: URL invalide : hôte ou port incorrect"},
        {"vellumo://publish?event_id=a\tb", "invalide: caractère de contrôle U+0009 à la position 28"},
        {"vellumo://publish?event_id=ev1\n", "invalide: caractère de contrôle U+000A à la position 30"},
        {"vellumo://publish?event_id=" + QString(5000, 'x'), "invalide: URL trop longue : 5027 caractères (au plus 4096)"},
        {"  vellumo://publish?event_id=1  ", "lien-bureau publier=1| ouvrir=- importer=- secours=-"},
    };
    // The trace is cut to 120 characters so the 5000-character row stays readable.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.url.left(120).toStdString());
        EXPECT_EQ(describe(parseDeepLink(r.url)), r.expected);
    }
}

TEST(LinkUrl, ReadsHostPathAndQueryAsTheUrlStandardDoes)
{
    struct Row
    {
        const char* url;
        const char* scheme;
        std::optional<QString> host;
        const char* path;
    };
    const Row rows[] = {
        {"vellumo://Publish", "vellumo", QStringLiteral("Publish"), ""},
        {"vellumo:///publish", "vellumo", QStringLiteral(""), "/publish"},
        {"vellumo:////publish", "vellumo", QStringLiteral(""), "//publish"},
        {"vellumo:/publish", "vellumo", std::nullopt, "/publish"},
        {"vellumo://u:p@host:8080/a/b/../c/.", "vellumo", QStringLiteral("host"), "/a/c/"},
        {"vellumo://h/a/%2e%2E/b#frag?x", "vellumo", QStringLiteral("h"), "/b"},
        {"HTTPS://Example.COM\\a?q", "https", QStringLiteral("example.com"), "/a"},
        {"https:example.com", "https", QStringLiteral("example.com"), "/"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.url);
        QString error;
        const auto url = LinkUrl::read(QString::fromUtf8(r.url), &error);
        ASSERT_TRUE(url.has_value()) << error.toStdString();
        EXPECT_EQ(url->scheme, r.scheme);
        EXPECT_EQ(url->host, r.host);
        EXPECT_EQ(url->path, r.path);
    }

    QString error;
    // Query items keep their order, duplicates and empty names; the broken escape in "%E9%"
    // becomes U+FFFD followed by a literal %, and plus reads as a blank while %2B stays a plus.
    const auto url = LinkUrl::read(QStringLiteral("vellumo://x?a=1&&b&=z&a=2&c=%E9%&d=%F0%9F%98%80+%2B"), &error);
    ASSERT_TRUE(url.has_value());
    const QList<QPair<QString, QString>> items{{"a", "1"}, {"b", ""}, {"", "z"}, {"a", "2"},
        {"c", QStringLiteral("\uFFFD%")}, {"d", QStringLiteral("😀 +")}};
    EXPECT_EQ(url->queryItems(), items);
    // queryValue gives the first of the two a values and nullopt for a missing name.
    EXPECT_EQ(url->queryValue("a"), QStringLiteral("1"));
    EXPECT_EQ(url->queryValue("zz"), std::nullopt);
}

TEST(LinkUrl, StrictComponentDecodingRefusesWhatIsNotUtf8)
{
    struct Row
    {
        QString text;
        std::optional<QString> decoded;
    };
    // Unlike query parsing, plus stays a plus here; a lone or bad escape, a cut sequence, an
    // overlong form, a surrogate, a code point past U+10FFFF or a byte FF yields no value rather
    // than a replacement character.
    const Row rows[] = {
        {"Gala%20annuel", QStringLiteral("Gala annuel")},
        {"%C3%A9t%C3%A9 déjà", QStringLiteral("été déjà")},
        {"%F0%9F%8E%89", QStringLiteral("🎉")},
        {"a+b", QStringLiteral("a+b")},
        {"100%", std::nullopt},
        {"%G1", std::nullopt},
        {"%C3", std::nullopt},
        {"%C3%28", std::nullopt},
        {"%C0%AF", std::nullopt},     // overlong "/"
        {"%ED%A0%80", std::nullopt},  // a surrogate
        {"%F4%90%80%80", std::nullopt}, // past U+10FFFF
        {"%FF", std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        EXPECT_EQ(decodeUriComponentStrict(r.text), r.decoded);
    }
}
