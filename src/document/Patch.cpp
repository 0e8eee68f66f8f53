/*
 * An ordered list of set, set-source and unset operations on record keys. Building calls append
 * and chain, and nothing is merged at build time. find reads the list backwards, so the last
 * operation on a key is the one reported. then joins two patches into a new one.
 */
#include "document/Patch.h"

namespace vellumo {

Patch Patch::fromJson(const Json& changes)
{
    Patch p;
    // A non-object gives an empty patch.
    if (!changes.is_object())
        return p;
    for (auto it = changes.begin(); it != changes.end(); ++it)
        p.set(it.key(), it.value());
    return p;
}

Patch& Patch::set(std::string_view key, Json value)
{
    m_ops.push_back({std::string(key), Kind::Set, std::move(value), nullptr});
    return *this;
}

Patch& Patch::setSource(std::string_view key, ImageSourcePtr source)
{
    m_ops.push_back({std::string(key), Kind::SetSource, Json(), std::move(source)});
    return *this;
}

Patch& Patch::unset(std::string_view key)
{
    m_ops.push_back({std::string(key), Kind::Unset, Json(), nullptr});
    return *this;
}

const Patch::Op* Patch::find(std::string_view key) const
{
    // The search runs backwards, so a later operation on a key overrides earlier ones.
    for (auto it = m_ops.rbegin(); it != m_ops.rend(); ++it)
        if (it->key == key)
            return &*it;
    return nullptr;
}

Patch Patch::then(const Patch& later) const
{
    Patch p = *this;
    // Both inputs stay unchanged; the result holds copies of both operation lists.
    p.m_ops.insert(p.m_ops.end(), later.m_ops.begin(), later.m_ops.end());
    return p;
}

} // namespace vellumo
