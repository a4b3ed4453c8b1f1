/*
 * Keeps JSON object members in a vector, in insertion order, with a hash index on the side that
 * holds positions in that vector. Lookups by key go through `indexOf`, which scans small objects
 * and otherwise brings the index up to date before probing it. Appending leaves the index valid
 * but behind; erasing shifts positions, so it discards the index and the next large lookup
 * rebuilds it. Keys stay unique because `emplace`, which the constructors, `insert` and the
 * non-const `operator[]` go through, searches before it appends.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Ostrakon::Core {

// The object type behind Json: members in insertion order, stored in a vector, looked up
// through an open-addressing table of indices once an object grows past a few members.
// nlohmann's own ordered_map searches linearly, which makes parsing an object of n members
// cost n²/2 comparisons. Keys are not const, so a growing vector moves its members instead
// of copying them.
template<class Key, class T, class /*IgnoredLess*/ = std::less<Key>,
    class Allocator = std::allocator<std::pair<const Key, T>>>
class OrderedJsonMap
    : public std::vector<std::pair<Key, T>,
          typename std::allocator_traits<Allocator>::template rebind_alloc<std::pair<Key, T>>>
{
public:
    using key_type = Key;
    using mapped_type = T;
    using value_type = std::pair<Key, T>;
    using Container = std::vector<value_type,
        typename std::allocator_traits<Allocator>::template rebind_alloc<value_type>>;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    using size_type = typename Container::size_type;
    using key_compare = std::equal_to<>;

    // Selects the overloads for literals and string views, which build a `Key` only when a member
    // is really added. `Key` itself is excluded so that it goes to the `const key_type &`
    // overloads instead of competing with them.
    template<class K>
    static constexpr bool isKeyLike
        = std::is_convertible_v<const K &,
              std::string_view> && !std::is_same_v<std::remove_cvref_t<K>, Key>;

    OrderedJsonMap() = default;
    template<class It> OrderedJsonMap(It first, It last) { insert(first, last); }
    OrderedJsonMap(std::initializer_list<value_type> init) { insert(init.begin(), init.end()); }

    std::pair<iterator, bool> emplace(const key_type &key, T &&value)
    {
        // An existing member wins: its value stays, `value` is not moved from, and the bool is
        // false. A new member is appended without touching the index, which catches up at a later
        // lookup.
        if (const size_type i = indexOf(key); i != npos)
            return {this->begin() + difference(i), false};
        Container::emplace_back(key, std::forward<T>(value));
        return {std::prev(this->end()), true};
    }
    template<class K, std::enable_if_t<isKeyLike<K>, int> = 0>
    std::pair<iterator, bool> emplace(K &&key, T &&value)
    {
        if (const size_type i = indexOf(key); i != npos)
            return {this->begin() + difference(i), false};
        Container::emplace_back(Key(std::forward<K>(key)), std::forward<T>(value));
        return {std::prev(this->end()), true};
    }

    // Adds a default `T` when the key is absent. The reference points into the vector, so a later
    // insertion that reallocates it, or an erase, can invalidate it.
    T &operator[](const key_type &key) { return emplace(key, T {}).first->second; }
    template<class K, std::enable_if_t<isKeyLike<K>, int> = 0> T &operator[](K &&key)
    {
        return emplace(std::forward<K>(key), T {}).first->second;
    }
    // The const form cannot add a member, so an absent key throws `std::out_of_range` by way of
    // `at`.
    const T &operator[](const key_type &key) const { return at(key); }
    template<class K, std::enable_if_t<isKeyLike<K>, int> = 0> const T &operator[](K &&key) const
    {
        return at(std::forward<K>(key));
    }

    T &at(std::string_view key)
    {
        const size_type i = indexOf(key);
        if (i == npos)
            throw std::out_of_range("key not found");
        // The operators above hide the vector's access by position, hence the qualified call.
        return Container::operator[](i).second;
    }
    const T &at(std::string_view key) const
    {
        const size_type i = indexOf(key);
        if (i == npos)
            throw std::out_of_range("key not found");
        return Container::operator[](i).second;
    }

    size_type erase(std::string_view key)
    {
        const size_type i = indexOf(key);
        if (i == npos)
            return 0;
        erase(this->begin() + difference(i));
        return 1;
    }
    iterator erase(iterator pos) { return erase(pos, std::next(pos)); }
    iterator erase(iterator first, iterator last)
    {
        // Members behind the gap move down, so the stored positions would be wrong: after erasing
        // member 2, the former member 3 sits at 2. The whole index goes, whichever members are
        // erased.
        dropIndex();
        return Container::erase(first, last);
    }
    void clear()
    {
        dropIndex();
        Container::clear();
    }

    size_type count(std::string_view key) const { return indexOf(key) == npos ? 0 : 1; }

    iterator find(std::string_view key)
    {
        const size_type i = indexOf(key);
        return i == npos ? this->end() : this->begin() + difference(i);
    }
    const_iterator find(std::string_view key) const
    {
        const size_type i = indexOf(key);
        return i == npos ? this->cend() : this->cbegin() + difference(i);
    }

    std::pair<iterator, bool> insert(value_type &&value)
    {
        // The value is moved only if the key is new; the key is copied, as `emplace` takes it by
        // const reference.
        return emplace(value.first, std::move(value.second));
    }
    std::pair<iterator, bool> insert(const value_type &value)
    {
        return emplace(value.first, T(value.second));
    }
    template<class It> void insert(It first, It last)
    {
        // Members go in one at a time, so the first of two equal keys in the range is kept and the
        // later one ignored.
        for (; first != last; ++first)
            insert(*first);
    }

private:
    static constexpr size_type npos = size_type(-1);
    // Up to this many members, `indexOf` compares keys directly and no table is allocated.
    static constexpr size_type kLinearLimit = 8;

    static auto difference(size_type i) { return typename Container::difference_type(i); }
    static size_t hashOf(std::string_view key) { return std::hash<std::string_view> {}(key); }

    void dropIndex()
    {
        m_slots.clear();
        m_indexed = 0;
    }

    void place(size_type i) const
    {
        // The table size is a power of two, so the mask replaces a modulo: with 32 slots, hash 71
        // starts at slot 7. A taken slot leads to the next one, wrapping from 31 to 0.
        const size_t mask = m_slots.size() - 1;
        size_t slot = hashOf(std::string_view(Container::operator[](i).first)) & mask;
        // Ends because `refreshIndex` keeps at least half of the slots empty.
        while (m_slots[slot] != kEmpty)
            slot = (slot + 1) & mask;
        m_slots[slot] = std::uint32_t(i);
    }

    // Brings the index up to date with members appended since it was last used.
    void refreshIndex() const
    {
        const size_type n = this->size();
        // The vector can shrink without `dropIndex`, as in a moved-from map, whose members are
        // gone while its count remains. The old positions are then useless and indexing starts
        // over.
        if (m_indexed > n)
            m_indexed = 0, m_slots.clear();
        // Keeps at least two slots per member. Nine members need 18 slots and get 32; that lasts
        // up to 16 members, and the 17th needs 34 and gets 64. A new size changes the mask, so all
        // members are placed again.
        if (m_slots.size() < 2 * n) {
            size_t capacity = 16;
            while (capacity < 2 * n)
                capacity *= 2;
            m_slots.assign(capacity, kEmpty);
            m_indexed = 0;
        }
        // Without a resize, only members appended since the last lookup are placed, which keeps
        // building a large object roughly linear.
        for (; m_indexed < n; ++m_indexed)
            place(m_indexed);
    }

    size_type indexOf(std::string_view key) const
    {
        const size_type n = this->size();
        if (n <= kLinearLimit) {
            for (size_type i = 0; i < n; ++i) {
                if (Container::operator[](i).first == key)
                    return i;
            }
            return npos;
        }
        refreshIndex();
        const size_t mask = m_slots.size() - 1;
        // Probes in the same sequence as `place`, so reaching an empty slot proves that the key is
        // absent. Keys are compared in full, since different hashes can share a slot.
        for (size_t slot = hashOf(key) & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t i = m_slots[slot];
            if (i == kEmpty)
                return npos;
            if (Container::operator[](i).first == key)
                return i;
        }
    }

    // Marks a free slot, so it can never serve as a member's position.
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    // Mutable because const lookups fill the index too; even a `find` on a const map may write to
    // both members.
    mutable std::vector<std::uint32_t> m_slots;
    // How many members, counted from the front of the vector, are present in `m_slots`.
    mutable size_type m_indexed = 0;
};

} // namespace Ostrakon::Core
