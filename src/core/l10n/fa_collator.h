#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <utility>
#include <vector>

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

    // The collation key of a text: every code unit of its normalised form as its place in
    // weight order, two bytes each, high byte first. Every code unit has a weight of its own, so
    // comparing two keys byte by byte (QByteArray's order, the shorter first when one is a prefix
    // of the other) orders exactly as compare() does. The mirror keeps these keys in an index
    // (patients_collation_v1_idx): keys made differently need that index renamed.
    static QByteArray sortKey(const QString &text);

    // The positions of texts in collation order; equal texts keep their input order. Each text
    // is normalised once, where sorting with compare() normalises both sides of every
    // comparison again.
    static std::vector<qsizetype> collationOrder(const QList<QString> &texts);

    // Sorts a list (a std::vector or QList) in collation order of key(item), computing each
    // item's key once; items with equal keys keep their order. Lists of any length shown to the
    // receptionist (patients, therapists, search results) sort this way.
    template<typename List, typename KeyFn>
    static void sortBy(List &items, KeyFn key)
    {
        QList<QString> texts;
        texts.reserve(qsizetype(items.size()));
        for (const auto &item : items)
            texts.push_back(key(item));
        List sorted;
        sorted.reserve(items.size());
        for (const qsizetype position : collationOrder(texts))
            sorted.push_back(std::move(items[position]));
        items = std::move(sorted);
    }
};

}  // namespace navira
