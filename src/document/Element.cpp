/*
 * Builds an element from its JSON record together with a shared Values block holding its parsed
 * geometry, flags, shadow and border settings, defaults applied. prepare does the parsing and
 * stamps each block with a fresh appearance number from a global counter. with() returns the
 * element unchanged when a patch alters nothing. For a patch that only sets x and y, it copies the
 * old block, so the appearance number stays the same. valuesPrepared reports how many blocks have
 * been parsed.
 */
#include "document/Element.h"

#include <algorithm>

#include <atomic>

namespace vellumo {

namespace {

std::atomic<std::uint64_t> elementValuesPrepared {0};
std::atomic<std::uint64_t> elementAppearances {0};

} // namespace

std::shared_ptr<const Element::Values> Element::prepare(const Record& r)
{
    ++elementValuesPrepared;
    auto v = std::make_shared<Values>();
    v->id = r.stringOr("id", "");
    // type is left empty when the text names no known type, so it matches neither Image nor Emoji
    // below.
    v->type = fromString<ElementType>(r.stringOr("type", ""));
    v->x = r.numberOr("x", 0);
    v->y = r.numberOr("y", 0);
    v->width = r.numberOr("width", 0);
    v->height = r.numberOr("height", 0);
    v->zIndex = r.numberOr("zIndex", 0);
    v->rotation = r.numberOr("rotation", 0);
    v->opacity = r.numberOr("opacity", 1);
    v->flipH = r.isTrue("flipH");
    v->flipV = r.isTrue("flipV");
    v->hidden = r.isTrue("hidden");
    v->locked = r.isTrue("locked");
    // An explicit value wins. Otherwise only images and emoji lock their ratio, so a shape without
    // the field resizes freely.
    if (const auto b = r.boolean("lockAspectRatio"))
        v->lockAspectRatio = *b;
    else
        v->lockAspectRatio = v->type == ElementType::Image || v->type == ElementType::Emoji;
    v->folderId = r.string("folderId");
    v->shadowEnabled = r.isTrue("shadowEnabled");
    v->shadowOffsetX = r.numberOr("shadowOffsetX", 4);
    v->shadowOffsetY = r.numberOr("shadowOffsetY", 4);
    v->shadowBlur = r.numberOr("shadowBlur", 8);
    v->shadowColor = r.stringOr("shadowColor", "rgba(0,0,0,0.5)");
    v->borderWidth = r.numberOr("borderWidth", 0);
    v->borderColor = r.stringOr("borderColor", "#ffffff");
    v->borderStyle = fromString<BorderStyle>(r.stringOr("borderStyle", "solid")).value_or(BorderStyle::Solid);
    // Each prepared block takes the next counter value, so a re-prepared element always shows a
    // new number.
    v->appearance = ++elementAppearances;
    return v;
}

Element::Element()
{
    // Every empty record reads alike: their values are made once.
    static const std::shared_ptr<const Values> empty = prepare(Record());
    m_values = empty;
}

Element::Element(Json fields)
    : Record(std::move(fields)), m_values(prepare(*this))
{
}

Element::Element(Record record)
    : Record(std::move(record)), m_values(prepare(*this))
{
}

std::uint64_t Element::valuesPrepared()
{
    return elementValuesPrepared.load();
}

Element Element::with(const Patch& patch) const
{
    Record changed = Record::with(patch);
    // Returns this same element, with its block, when the patched record is identical.
    if (changed.identical(*this))
        return *this;
    // all_of is true for an empty patch, and any unset, or a set of another key, forces a full
    // prepare.
    const bool moveOnly = std::all_of(patch.ops().begin(), patch.ops().end(), [](const Patch::Op& op) {
        return op.kind == Patch::Kind::Set && (op.key == "x" || op.key == "y");
    });
    if (!moveOnly) {
        auto values = prepare(changed);
        return Element(std::move(changed), std::move(values));
    }
    // Moved: the values before, at the new place, of the same appearance.
    auto v = std::make_shared<Values>(*m_values);
    // Read back from the patched record so the cached value agrees with the stored one; for
    // example, a non-number x reads as 0.
    v->x = changed.numberOr("x", 0);
    v->y = changed.numberOr("y", 0);
    return Element(std::move(changed), std::move(v));
}

ObjectFit Element::effectiveFit() const
{
    // objectFit is tried before fit, and an unknown text in either is skipped. If neither yields a
    // fit, the answer is Fill.
    for (const char* key : {"objectFit", "fit"}) {
        if (const auto s = string(key))
            if (const auto f = fromString<ObjectFit>(*s))
                return *f;
    }
    return ObjectFit::Fill;
}

std::optional<QRectF> Element::crop() const
{
    const Json* c = get("crop");
    // A crop that is absent or not an object gives no crop. Missing fields default to x 0, y 0,
    // width 1 and height 1.
    if (!jsonIsObject(c))
        return std::nullopt;
    return QRectF(jsonNumberOr(*c, "x", 0), jsonNumberOr(*c, "y", 0), jsonNumberOr(*c, "width", 1),
                  jsonNumberOr(*c, "height", 1));
}

} // namespace vellumo
