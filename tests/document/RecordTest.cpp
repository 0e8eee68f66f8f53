#include "core/JsonWriter.h"
#include "document/Element.h"
#include "document/Template.h"

#include <QByteArray>

#include <gtest/gtest.h>

using namespace vellumo;

namespace {

Element image()
{
    return Element(Json::parse(R"({"id":"e1","type":"image","x":10,"src":"data:image/png;base64,AAAA",
        "custom":{"k":1},"y":20,"width":30,"height":40,"zIndex":2})"));
}

} // namespace

TEST(Record, PatchKeepsOrderAndAppendsNewKeys)
{
    const Element e = image();
    const Element moved = e.with(Patch().set("x", 99).set("rotation", 15).unset("custom"));
    EXPECT_EQ(toJsonText(moved.toJson(), 0),
        R"({"id":"e1","type":"image","x":99,"src":"data:image/png;base64,AAAA","y":20,"width":30,"height":40,"zIndex":2,"rotation":15})");
    // The original is untouched and shares its source with the copy.
    EXPECT_EQ(e.x(), 10);
    EXPECT_TRUE(e.has("custom"));
    EXPECT_EQ(e.src().get(), moved.src().get());
}

TEST(Record, ReadersAnswerDefaultsWithoutAddingKeys)
{
    const Element text(Json::parse(R"({"id":"t","type":"text","x":0,"y":0,"width":1,"height":1,"zIndex":0})"));
    EXPECT_EQ(text.opacity(), 1);
    EXPECT_FALSE(text.lockAspectRatio());
    EXPECT_EQ(text.shadowColor(), "rgba(0,0,0,0.5)");
    EXPECT_FALSE(text.has("opacity"));
    EXPECT_TRUE(image().lockAspectRatio());
    EXPECT_EQ(image().effectiveFit(), ObjectFit::Fill);
    EXPECT_EQ(image().with(Patch().set("fit", "contain")).effectiveFit(), ObjectFit::Contain);
    EXPECT_EQ(image().with(Patch().set("fit", "contain").set("objectFit", "cover")).effectiveFit(), ObjectFit::Cover);
}

TEST(Record, CropReadsMissingSidesAsTheWholeImage)
{
    const struct { const char* crop; std::optional<QRectF> expected; } cases[] = {
        {nullptr, std::nullopt},
        {"null", std::nullopt},
        {"[0.1,0.2,0.5,0.5]", std::nullopt},
        {R"({"x":0.1,"y":0.2,"width":0.5,"height":0.25})", QRectF(0.1, 0.2, 0.5, 0.25)},
        {R"({"width":0.5})", QRectF(0, 0, 0.5, 1)},
        {R"({"x":"0.3","y":null,"width":0.5,"height":0.5})", QRectF(0, 0, 0.5, 0.5)},
        {"{}", QRectF(0, 0, 1, 1)},
    };
    for (const auto& c : cases) {
        const Element e = c.crop ? image().with(Patch().set("crop", Json::parse(c.crop))) : image();
        EXPECT_EQ(e.crop(), c.expected) << (c.crop ? c.crop : "absent");
    }
}

// An entry read where a record belongs that is not an object stays what it
// was: no keys, patches ignored, written back as read.
TEST(Record, ForeignEntriesAreKeptAsRead)
{
    for (const char* text : {"null", "42", R"([1,"deux"])", R"("texte")"}) {
        const Element foreign = Element::asRead(Json::parse(text));
        EXPECT_TRUE(foreign.isForeign()) << text;
        EXPECT_TRUE(foreign.keys().empty()) << text;
        EXPECT_EQ(foreign.id(), "") << text;
        EXPECT_EQ(toJsonText(foreign.with(Patch().set("x", 1)).toJson(), 0), text);
        std::string written;
        JsonWriter w(written, 0);
        foreign.write(w);
        EXPECT_EQ(written, text);
    }
    EXPECT_FALSE(Element::asRead(Json::parse(R"({"id":"e"})")).isForeign());
    EXPECT_EQ(toJsonText(Element(Json::parse("42")).toJson(), 0), "{}");   // outside a read, still {}
}

TEST(Record, SourcesAreHeldApartAndWrittenInPlace)
{
    const Element e = image();
    EXPECT_TRUE(e.fields().at("src").is_null());
    ASSERT_TRUE(e.src());
    EXPECT_EQ(e.src()->mediaType(), "image/png");
    EXPECT_EQ(e.src()->bytes(), QByteArray(3, '\0'));
    EXPECT_EQ(*e.string("src"), "data:image/png;base64,AAAA");

    std::string out;
    JsonWriter w(out, 0);
    e.write(w);
    EXPECT_EQ(out, toJsonText(e.toJson(), 0));

    const Element replaced = e.with(Patch().setSource("src", ImageSource::make("asset://abc")));
    EXPECT_EQ(*replaced.string("src"), "asset://abc");
    EXPECT_FALSE(replaced.src()->isDataUrl());
    const Element removed = e.with(Patch().unset("src"));
    EXPECT_FALSE(removed.has("src"));
    EXPECT_FALSE(removed.src());
    // A non-string source value is an ordinary field.
    const Element odd(Json::parse(R"({"id":"o","type":"image","src":42})"));
    EXPECT_FALSE(odd.src());
    EXPECT_EQ(odd.toJson().at("src"), 42);
}

TEST(Record, EqualityComparesContents)
{
    EXPECT_EQ(image(), image());
    EXPECT_NE(image(), image().with(Patch().set("x", 11)));
    EXPECT_NE(image(), image().with(Patch().set("src", "data:image/png;base64,AAAB")));
}


// The fields read for every element of every frame are read from the JSON
// once per record: copies and reads read nothing again, a move copies them
// and keeps the record's appearance, any other change reads them anew.
TEST(Record, ElementValuesAreReadOncePerRecordAndAMoveKeepsTheAppearance)
{
    const std::uint64_t before = Element::valuesPrepared();
    const Element e(Json::parse(R"({"id":"t","type":"text","x":10,"y":20,"width":200,"height":120,"zIndex":3,
        "folderId":"f","borderWidth":2,"borderStyle":"dashed","shadowEnabled":true,"shadowBlur":12})"));
    EXPECT_EQ(Element::valuesPrepared(), before + 1);
    const Element copy = e;
    EXPECT_EQ(copy.id(), "t");
    EXPECT_TRUE(copy.is(ElementType::Text));
    EXPECT_EQ(copy.x(), 10);
    EXPECT_EQ(copy.zIndex(), 3);
    EXPECT_EQ(copy.folderId(), std::optional<std::string>("f"));
    EXPECT_EQ(copy.borderStyle(), BorderStyle::Dashed);
    EXPECT_EQ(copy.shadowBlur(), 12);
    EXPECT_EQ(copy.shadowOffsetX(), 4);   // the default, the record unchanged
    EXPECT_FALSE(copy.has("shadowOffsetX"));
    EXPECT_FALSE(copy.lockAspectRatio());
    EXPECT_EQ(Element::valuesPrepared(), before + 1);

    const Element moved = e.with(Patch().set("x", 50).set("y", -5));
    EXPECT_EQ(Element::valuesPrepared(), before + 1);
    EXPECT_EQ(moved.x(), 50);
    EXPECT_EQ(moved.y(), -5);
    EXPECT_EQ(moved.width(), 200);
    EXPECT_TRUE(moved.sameAppearance(e));
    EXPECT_TRUE(moved.with(Patch().set("x", 10).set("y", 20)).sameAppearance(e));

    const Element recoloured = moved.with(Patch().set("borderWidth", 0));
    EXPECT_EQ(Element::valuesPrepared(), before + 2);
    EXPECT_EQ(recoloured.borderWidth(), 0);
    EXPECT_EQ(recoloured.x(), 50);
    EXPECT_FALSE(recoloured.sameAppearance(e));
    // A move that sets a position which is not a number reads it as absent.
    EXPECT_EQ(e.with(Patch().set("x", "left")).x(), 0);
    // Two records read alike are still two appearances: only a move keeps one.
    EXPECT_FALSE(Element(e.toJson()).sameAppearance(e));
}
