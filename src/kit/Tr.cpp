/*
 * Builds the four kinds of Tr and turns each into text only when text() is called, so a key is
 * looked up in whatever language is current at that moment.
 */
#include "kit/Tr.h"

#include "kit/I18n.h"

namespace vellumo {

Tr::Tr(QString key, TrParams params)
    : m_kind(Kind::Key)
    , m_text(std::move(key))
    , m_params(std::move(params))
{
}

Tr Tr::plain(QString text)
{
    Tr t;
    t.m_kind = Kind::Plain;
    t.m_text = std::move(text);
    return t;
}

Tr Tr::computed(std::function<QString()> make)
{
    Tr t;
    t.m_kind = Kind::Computed;
    // Copies of a Tr share this one callable through the shared pointer.
    t.m_make = std::make_shared<const std::function<QString()>>(std::move(make));
    return t;
}

QString Tr::text() const
{
    switch (m_kind) {
    case Kind::None:
        return {};
    case Kind::Key:
        return I18n::t(m_text, m_params);
    case Kind::Plain:
        return m_text;
    case Kind::Computed:
        // An empty function gives an empty string instead of being called.
        return (*m_make) ? (*m_make)() : QString();
    }
    return {};
}

} // namespace vellumo
