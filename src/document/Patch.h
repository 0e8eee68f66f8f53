#pragma once

// A change to a record: keys to set (an existing key keeps its place, a new
// one goes to the end) and keys to remove. This is the editor's "changes"
// argument; nothing else ever writes into a record.

#include "core/Json.h"
#include "core/ImageSource.h"

#include <string>
#include <string_view>
#include <vector>

namespace vellumo {

class Patch
{
public:
    enum class Kind { Set, SetSource, Unset };
    struct Op
    {
        std::string key;
        Kind kind;
        Json value;
        ImageSourcePtr source;
    };

    Patch() = default;
    // Every member of `changes` (an object) becomes a Set, in its order.
    static Patch fromJson(const Json& changes);

    Patch& set(std::string_view key, Json value);
    Patch& setSource(std::string_view key, ImageSourcePtr source);
    Patch& unset(std::string_view key);

    bool empty() const { return m_ops.empty(); }
    const std::vector<Op>& ops() const { return m_ops; }
    // The last operation on `key`, or nullptr.
    const Op* find(std::string_view key) const;

    // This patch followed by `later`.
    Patch then(const Patch& later) const;

private:
    std::vector<Op> m_ops;
};

} // namespace vellumo
