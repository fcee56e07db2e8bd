// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Builds a document from parse events. nlohmann's ordered object finds a key by
// comparing it with every earlier one, so filling one with n keys costs n²/2
// comparisons; an answer of a few hundred thousand keys would hold a worker
// for minutes. Here each open object collects its members in order with a hash
// index over them, and becomes an ordered object once, when it closes.

#include "core/json/Json.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pel {

class JsonTreeBuilder {
public:
    JsonTreeBuilder();
    ~JsonTreeBuilder();
    JsonTreeBuilder(const JsonTreeBuilder&) = delete;
    JsonTreeBuilder& operator=(const JsonTreeBuilder&) = delete;

    // A value where the document stands: the root, the next list element or
    // the value of the last key.
    void value(Json&& value);
    void startObject();
    void startArray();
    // A repeated key keeps its first place and takes the later value, as
    // nlohmann's own parser does.
    void key(std::string&& key);
    // Closes the innermost open list or object.
    void end();

    // The open lists and objects.
    int depth() const { return int(m_open.size()); }
    // The finished root; the builder is empty afterwards.
    Json take();

private:
    struct Open;
    void place(Json&& value);

    std::vector<std::unique_ptr<Open>> m_open;
    Json m_root;
};

}  // namespace pel
