// A small cache of the entries added last: at most Capacity of them, the oldest dropped first
// (a look-up does not refresh an entry). A dropped value goes to OnRemove, where a derived
// cache releases what the value holds. Keys compare and hash without regard to ASCII case.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <unordered_map>

struct CNoCaseKeyTraits {
    static char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
    struct Hash {
        size_t operator()(const std::string& key) const
        {
            std::string folded(key);
            for (char& c : folded)
                c = Lower(c);
            return std::hash<std::string>()(folded);
        }
    };
    struct Equal {
        bool operator()(const std::string& a, const std::string& b) const
        {
            if (a.size() != b.size())
                return false;
            for (size_t i = 0; i < a.size(); ++i)
                if (Lower(a[i]) != Lower(b[i]))
                    return false;
            return true;
        }
    };
};

template<int Capacity, class Key, class Value, class Traits = CNoCaseKeyTraits> class CSimpleCache {
public:
    CSimpleCache() = default;
    // A derived cache calls RemoveAll in its own destructor, so its OnRemove sees every value.
    virtual ~CSimpleCache() = default;
    CSimpleCache(const CSimpleCache&) = delete;
    CSimpleCache& operator=(const CSimpleCache&) = delete;

    Value* Lookup(const Key& key)
    {
        auto it = m_map.find(key);
        return it == m_map.end() ? nullptr : &it->second;
    }

    // Stores the entry in the next ring slot, dropping the entry that slot held. A key that is
    // present already has its value replaced in place (the old value is dropped).
    void Add(const Key& key, Value value)
    {
        if (auto it = m_map.find(key); it != m_map.end()) {
            OnRemove(it->second);
            it->second = std::move(value);
            return;
        }
        Key& slot = m_ring[static_cast<size_t>(m_index)];
        if (auto old = m_map.find(slot); old != m_map.end()) {
            OnRemove(old->second);
            m_map.erase(old);
        }
        m_map.emplace(key, std::move(value));
        slot = key;
        m_index = (m_index + 1) % Capacity;
    }

    void RemoveAll()
    {
        m_index = 0;
        for (auto& [key, value] : m_map)
            OnRemove(value);
        m_map.clear();
        m_ring.fill(Key());
    }

    size_t Count() const { return m_map.size(); }

protected:
    virtual void OnRemove(Value& value) { (void)value; }

private:
    int m_index = 0;
    std::unordered_map<Key, Value, typename Traits::Hash, typename Traits::Equal> m_map;
    std::array<Key, Capacity> m_ring {};
};
