#include "platform/scenefile/json_reader.h"

#include <vector>

namespace cm {

namespace {

using json = nlohmann::json;

// Builds the document as nlohmann's own DOM builder does, and keeps track of where it is: the
// open objects and lists, the key last read in each object and the "name" each object gave.
class LocatingBuilder {
public:
    LocatingBuilder(json& out, int maxDepth) : dom_(out, true), maxDepth_(maxDepth) {}

    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(json::number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t& s) { return dom_.number_float(v, s); }
    bool string(json::string_t& v) {
        if (!frames_.empty() && frames_.back().isObject && frames_.back().key == "name") frames_.back().name = v;
        return dom_.string(v);
    }
    bool binary(json::binary_t& v) { return dom_.binary(v); }
    bool start_object(std::size_t n) {
        if (!enter(true)) return false;
        return dom_.start_object(n);
    }
    bool key(json::string_t& k) {
        frames_.back().key = k;
        return dom_.key(k);
    }
    bool end_object() {
        frames_.pop_back();
        return dom_.end_object();
    }
    bool start_array(std::size_t n) {
        if (!enter(false)) return false;
        return dom_.start_array(n);
    }
    bool end_array() {
        frames_.pop_back();
        return dom_.end_array();
    }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& ex) {
        position_ = position;
        if (ex.id == 406) {   // a number beyond the range of a double
            error_ = "number out of range (" + shownName(token, 32) + ")";
        } else {
            std::string what = ex.what();
            size_t p = what.find("parse error");
            error_ = "bad JSON: " + (p == std::string::npos ? what : what.substr(p));
            located_ = isSyntaxError_ = true;   // the parser's own text already gives line and column
        }
        return false;
    }

    // Where the parser stopped, as the error message says it.
    std::string describe(std::string_view text) const {
        std::string place;
        std::string path;
        for (const auto& f : frames_)
            if (f.isObject && !f.name.empty()) path += (path.empty() ? "" : "/") + f.name;
        if (!path.empty()) place += "object '" + shownName(path) + "': ";
        for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
            if (it->isObject) {
                if (!it->key.empty()) place += "field '" + shownName(it->key) + "': ";
                break;
            }
        // The parser's own text gives line and column; the place follows it.
        if (located_ && isSyntaxError_) return place.empty() ? error_ : error_ + " (in " + place.substr(0, place.size() - 2) + ")";
        if (located_) return place + error_;
        size_t line = 1, column = 1;
        for (size_t i = 0; i < position_ && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        return place + error_ + " at line " + std::to_string(line) + ", column " + std::to_string(column);
    }

    bool failed() const { return !error_.empty(); }

private:
    struct Frame {
        bool isObject;
        std::string key;
        std::string name;
    };

    bool enter(bool isObject) {
        if (static_cast<int>(frames_.size()) >= maxDepth_) {
            error_ = "nesting deeper than " + std::to_string(maxDepth_) + " levels";
            located_ = true;   // the parser gives no position here; the object and field say enough
            return false;
        }
        frames_.push_back({isObject, {}, {}});
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    int maxDepth_;
    std::vector<Frame> frames_;
    std::string error_;
    std::size_t position_ = 0;
    bool located_ = false;
    bool isSyntaxError_ = false;
};

}  // namespace

std::string readJsonDocument(std::string_view text, int maxDepth, nlohmann::json& out) {
    out = json();
    LocatingBuilder builder(out, maxDepth);
    bool ok = false;
    try {
        ok = json::sax_parse(text, &builder, json::input_format_t::json, true, true);
    } catch (const json::exception& e) {
        return std::string("bad JSON: ") + e.what();
    }
    if (ok && !builder.failed()) return {};
    out = json();
    return builder.describe(text);
}

}  // namespace cm
