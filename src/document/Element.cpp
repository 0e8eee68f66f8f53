#include "document/Element.h"

namespace vellumo {

bool Element::lockAspectRatio() const
{
    if (const auto b = boolean("lockAspectRatio"))
        return *b;
    const auto t = type();
    return t == ElementType::Image || t == ElementType::Emoji;
}

BorderStyle Element::borderStyle() const
{
    return fromString<BorderStyle>(stringOr("borderStyle", "solid")).value_or(BorderStyle::Solid);
}

ObjectFit Element::effectiveFit() const
{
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
    if (!jsonIsObject(c))
        return std::nullopt;
    return QRectF(jsonNumberOr(*c, "x", 0), jsonNumberOr(*c, "y", 0), jsonNumberOr(*c, "width", 1),
                  jsonNumberOr(*c, "height", 1));
}

} // namespace vellumo
