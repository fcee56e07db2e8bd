// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/json/JsonTreeBuilder.h"

namespace pel {

namespace {

// Small objects are searched in place; the index is made once one grows
// past this, so the many small objects of an answer cost no hash table.
constexpr size_t kIndexFrom = 16;

}  // namespace

struct JsonTreeBuilder::Open {
    bool object = false;
    Json list;
    std::vector<std::pair<std::string, Json>> members;
    std::unordered_map<std::string, size_t> index;
    size_t slot = 0;  // the member the next value goes to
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
            for (size_t i = 0; i < members.size(); ++i)
                top.index.emplace(members[i].first, i);
        const auto [it, inserted] = top.index.emplace(key, members.size());
        if (!inserted) {
            top.slot = it->second;
            return;
        }
    }
    top.slot = members.size();
    members.emplace_back(std::move(key), Json());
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
