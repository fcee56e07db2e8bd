// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/engine/TranscriptSegments.h"

namespace pel {

namespace {

// Converts words and segments to JSON objects and back. Reading goes through readTimes and textAt,
// which turn down an object whose times or text are missing or of the wrong type, or whose end
// lies before its start; fromJson then gives nothing. Writing and reading share their key names,
// so a key changed on one side must change on the other too.
bool readTimes(const Json& object, qint64& start, qint64& end)
{
    if (!object.is_object())
        return false;
    const auto s = object.find("start_ms");
    const auto e = object.find("end_ms");
    if (s == object.end() || e == object.end() || !s->is_number_integer() || !e->is_number_integer())
        return false;
    start = s->get<qint64>();
    end = e->get<qint64>();
    return end >= start;
}

std::optional<QString> textAt(const Json& object)
{
    const auto it = object.find("text");
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return fromJson(*it);
}

}  // namespace

Json TranscriptWord::toJson() const
{
    Json j = Json::object();
    j["start_ms"] = startMs;
    j["end_ms"] = endMs;
    j["text"] = text;
    return j;
}

std::optional<TranscriptWord> TranscriptWord::fromJson(const Json& object)
{
    TranscriptWord w;
    if (!readTimes(object, w.startMs, w.endMs))
        return std::nullopt;
    const auto text = textAt(object);
    if (!text)
        return std::nullopt;
    w.text = *text;
    return w;
}

Json TranscriptSegment::toJson() const
{
    Json j = Json::object();
    j["start_ms"] = startMs;
    j["end_ms"] = endMs;
    j["text"] = text;
    // No confidence leaves the key out, so that it reads back as none and not as 0.0, which has a
    // meaning of its own.
    if (confidence)
        j["confidence"] = *confidence;
    if (!words.isEmpty()) {
        Json list = Json::array();
        for (const TranscriptWord& w : words)
            list.push_back(w.toJson());
        j["words"] = std::move(list);
    }
    return j;
}

std::optional<TranscriptSegment> TranscriptSegment::fromJson(const Json& object)
{
    TranscriptSegment s;
    if (!readTimes(object, s.startMs, s.endMs))
        return std::nullopt;
    const auto text = textAt(object);
    if (!text)
        return std::nullopt;
    s.text = *text;
    if (const auto c = object.find("confidence"); c != object.end() && c->is_number())
        s.confidence = c->get<double>();
    // A malformed word is skipped while the segment and its other words are kept; bad times or
    // text in the segment itself reject the whole of it.
    if (const auto w = object.find("words"); w != object.end() && w->is_array())
        for (const Json& element : *w)
            if (auto word = TranscriptWord::fromJson(element))
                s.words.append(*word);
    return s;
}

}  // namespace pel
