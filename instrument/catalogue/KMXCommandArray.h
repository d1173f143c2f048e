#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace ovk {

// An ordered list that owns heap copies of its elements: adding stores a new copy, removing
// deletes the element, copying the list copies every element. Elements are addressed by
// index, and the catalogue's filters remove elements while they walk the list.
template <class T>
class KMXCommandArray
{
public:
    KMXCommandArray() = default;
    KMXCommandArray(const KMXCommandArray& other) { CopyFrom(other); }
    KMXCommandArray(KMXCommandArray&&) noexcept = default;
    KMXCommandArray& operator=(const KMXCommandArray& other)
    {
        if (this != &other) {
            m_items.clear();
            CopyFrom(other);
        }
        return *this;
    }
    KMXCommandArray& operator=(KMXCommandArray&&) noexcept = default;
    virtual ~KMXCommandArray() = default;

    size_t GetCount() const { return m_items.size(); }
    bool IsEmpty() const { return m_items.empty(); }

    T& Item(size_t index) { return *m_items.at(index); }
    const T& Item(size_t index) const { return *m_items.at(index); }
    T& operator[](size_t index) { return Item(index); }
    const T& operator[](size_t index) const { return Item(index); }
    T& Last() { return *m_items.back(); }
    const T& Last() const { return *m_items.back(); }

    // Stores copies copies of value at the end.
    void Add(const T& value, size_t copies = 1)
    {
        for (size_t i = 0; i < copies; ++i)
            m_items.push_back(std::make_unique<T>(value));
    }
    void Insert(const T& value, size_t index)
    {
        m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(std::min(index, GetCount())),
                       std::make_unique<T>(value));
    }
    // Deletes count elements from index on; indices past the end are ignored.
    void RemoveAt(size_t index, size_t count = 1)
    {
        if (index >= GetCount())
            return;
        const size_t last = std::min(GetCount(), index + count);
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index),
                      m_items.begin() + static_cast<std::ptrdiff_t>(last));
    }
    void Clear() { m_items.clear(); }

    // Moves the element at index to the end of target, without copying it.
    void MoveTo(size_t index, KMXCommandArray& target)
    {
        target.m_items.push_back(std::move(m_items.at(index)));
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
    }

    // Orders by less; elements that compare equal keep their order.
    void Sort(const std::function<bool(const T&, const T&)>& less)
    {
        std::stable_sort(m_items.begin(), m_items.end(),
                         [&](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) {
                             return less(*a, *b);
                         });
    }

private:
    void CopyFrom(const KMXCommandArray& other)
    {
        m_items.reserve(other.m_items.size());
        for (const auto& item : other.m_items)
            m_items.push_back(std::make_unique<T>(*item));
    }

    std::vector<std::unique_ptr<T>> m_items;
};

} // namespace ovk
