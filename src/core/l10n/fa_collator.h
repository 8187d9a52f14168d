#pragma once

#include <QString>

#include <utility>

namespace navira {

// Orders names the way a Persian reader expects, with no locale data of its own: both texts
// are normalised (alef madda kept apart from alef), then compared code unit by code unit with
// the weights space < digits < the 33 Persian letters in alphabet order < a-z < anything else.
class FaCollator
{
public:
    // -1, 0 or 1.
    static int compare(const QString &a, const QString &b);

    // A three-way comparator of two items by the collation of key(item), typically the item's
    // display name.
    template<typename KeyFn>
    static auto by(KeyFn key)
    {
        return [key = std::move(key)](const auto &a, const auto &b) {
            return compare(key(a), key(b));
        };
    }

    // For std::sort and friends.
    static bool less(const QString &a, const QString &b) { return compare(a, b) < 0; }
};

}  // namespace navira
