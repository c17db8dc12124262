// A registry of the root object: objects under exact keys, with the entry of the last lookup kept.
//
// The registry only maps keys to objects; it takes and drops no references itself. Its owner holds
// one reference for every entry and drops it only after RemoveEntry told that the entry was that
// object, so a failure path can never release an object twice or release one that a different entry
// holds. Keys compare exactly (letter case included): a key may hold a password.
#pragma once

#include <cstddef>
#include <map>
#include <vector>

template <typename Key, typename T>
class CKeyedRegistry {
public:
    // The object under `key`, or null; a hit becomes the cached entry.
    T* Lookup(const Key& key) {
        if (cachedValue_ != nullptr && cachedKey_ == key) {
            return cachedValue_;
        }
        auto it = entries_.find(key);
        if (it == entries_.end()) {
            return nullptr;
        }
        cachedKey_ = it->first;
        cachedValue_ = it->second;
        return it->second;
    }

    // False, and nothing changed, when the key is taken already.
    bool Insert(const Key& key, T* object) { return entries_.emplace(key, object).second; }

    // Removes the entry under `key` only when it is `object`; true when it did.
    bool RemoveEntry(const Key& key, T* object) {
        auto it = entries_.find(key);
        if (it == entries_.end() || it->second != object) {
            return false;
        }
        if (cachedValue_ == object) {
            ClearCache();
        }
        entries_.erase(it);
        return true;
    }

    // The key under which `object` is registered, or null.
    const Key* FindKeyOf(const T* object) const {
        for (const auto& entry : entries_) {
            if (entry.second == object) {
                return &entry.first;
            }
        }
        return nullptr;
    }

    // The objects in key order, as a copy: the caller may change the registry while it walks them.
    std::vector<T*> Values() const {
        std::vector<T*> values;
        values.reserve(entries_.size());
        for (const auto& entry : entries_) {
            values.push_back(entry.second);
        }
        return values;
    }

    // Empties the registry and hands its objects (with the references the owner held) back.
    std::vector<T*> TakeAll() {
        std::vector<T*> values = Values();
        entries_.clear();
        ClearCache();
        return values;
    }

    size_t GetCount() const { return entries_.size(); }

private:
    void ClearCache() {
        cachedKey_ = Key();
        cachedValue_ = nullptr;
    }

    std::map<Key, T*> entries_;
    Key cachedKey_{};
    T* cachedValue_ = nullptr;
};
