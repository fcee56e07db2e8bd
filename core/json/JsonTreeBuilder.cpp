// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/json/JsonTreeBuilder.h"

#include <QHashFunctions>

namespace pel {

namespace {

// Small objects are searched in place; the index is made once one grows
// past this, so the many small objects of an answer cost no hash table.
constexpr size_t kIndexFrom = 16;

// The keys come from outside. A fixed hash lets a sender pick keys that all
// land in one slot chain, which makes reading an object quadratic again
// (std::hash's collisions can be computed offline for any key length). Qt's
// hash under the process's random seed, as its own hash tables use it, cannot
// be aimed at.
size_t keyedHash(const std::string& key)
{
    return qHashBits(key.data(), key.size(), QHashSeed::globalSeed());
}

}  // namespace

struct JsonTreeBuilder::Open {
    bool object = false;
    Json list;
    std::vector<std::pair<std::string, Json>> members;
    // Open addressing over the members' own keys: a slot holds a member's
    // position plus one, 0 is free. No allocation per key, and at most half full.
    std::vector<size_t> index;
    size_t slot = 0;  // the member the next value goes to

    static size_t hashOf(const std::string& key) { return keyedHash(key); }

    void indexMember(size_t position)
    {
        const size_t mask = index.size() - 1;
        for (size_t i = hashOf(members[position].first) & mask;; i = (i + 1) & mask) {
            if (index[i] == 0) {
                index[i] = position + 1;
                return;
            }
        }
    }

    void rebuildIndex(size_t capacity)
    {
        index.assign(capacity, 0);
        for (size_t position = 0; position < members.size(); ++position)
            indexMember(position);
    }

    // The position of the member with this key, or members.size() when none.
    size_t find(const std::string& key) const
    {
        const size_t mask = index.size() - 1;
        for (size_t i = hashOf(key) & mask;; i = (i + 1) & mask) {
            if (index[i] == 0)
                return members.size();
            if (members[index[i] - 1].first == key)
                return index[i] - 1;
        }
    }
};

JsonTreeBuilder::JsonTreeBuilder() = default;
JsonTreeBuilder::~JsonTreeBuilder() = default;

void JsonTreeBuilder::place(Json&& value)
{
    if (m_open.empty()) {
        m_root = std::move(value);
        return;
    }
    Open& top = *m_open.back();
    if (top.object)
        top.members[top.slot].second = std::move(value);
    else
        top.list.push_back(std::move(value));
}

void JsonTreeBuilder::value(Json&& value)
{
    place(std::move(value));
}

void JsonTreeBuilder::startObject()
{
    auto open = std::make_unique<Open>();
    open->object = true;
    m_open.push_back(std::move(open));
}

void JsonTreeBuilder::startArray()
{
    auto open = std::make_unique<Open>();
    open->list = Json::array();
    m_open.push_back(std::move(open));
}

void JsonTreeBuilder::key(std::string&& key)
{
    Open& top = *m_open.back();
    auto& members = top.members;
    if (members.size() < kIndexFrom) {
        for (size_t i = 0; i < members.size(); ++i)
            if (members[i].first == key) {
                top.slot = i;
                return;
            }
    } else {
        if (top.index.empty())
            top.rebuildIndex(4 * kIndexFrom);
        const size_t found = top.find(key);
        if (found < members.size()) {
            top.slot = found;
            return;
        }
    }
    top.slot = members.size();
    members.emplace_back(std::move(key), Json());
    if (!top.index.empty()) {
        if (2 * members.size() > top.index.size())
            top.rebuildIndex(2 * top.index.size());
        else
            top.indexMember(members.size() - 1);
    }
}

void JsonTreeBuilder::end()
{
    std::unique_ptr<Open> open = std::move(m_open.back());
    m_open.pop_back();
    if (!open->object) {
        place(std::move(open->list));
        return;
    }
    Json object = Json::object();
    // The keys are distinct already, so they go straight to the end of the
    // ordered object instead of through its searching insert.
    auto& members = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
    members.reserve(open->members.size());
    for (auto& [name, member] : open->members)
        members.emplace_back(std::move(name), std::move(member));
    open.reset();
    place(std::move(object));
}

Json JsonTreeBuilder::take()
{
    m_open.clear();
    return std::exchange(m_root, Json());
}

}  // namespace pel
