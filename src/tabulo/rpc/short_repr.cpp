/*
 * Renders call arguments as a bounded text for the log. shortArguments starts a Writer on the
 * positional and the named arguments; the Writer walks them recursively, spending one nesting
 * level per list or map. Map entries pass through a check of their key first, so a masked value or
 * a file's content is replaced before the walk goes into it. Lengths are measured and cut in code
 * points, so a cut does not split a UTF-8 character.
 */
#include "tabulo/rpc/short_repr.h"

#include <algorithm>
#include <vector>

#include "common/pycompat.h"

namespace tabulo::rpc::detail {
namespace {

constexpr int kMaxLevel = _SHORT.maxlevel;
constexpr size_t kMaxList = _SHORT.maxlist;
constexpr size_t kMaxDict = _SHORT.maxdict;
constexpr size_t kMaxString = _SHORT.maxstring;
constexpr size_t kMaxLong = _SHORT.maxlong;
constexpr size_t kMaxOther = _SHORT.maxother;
const char* const kMask = "'********'";

std::string lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The listed words match anywhere in the key and in any case, so "Access_Token" is masked. "pwd"
// and "pass" must be the whole key, which leaves a key such as "passenger_count" readable.
bool isSecretKey(std::string_view key) {
    const std::string k = lower(key);
    for (const char* word : {"password", "passwd", "token", "secret", "api_key", "apikey", "session_id"})
        if (k.find(word) != std::string::npos) return true;
    return k == "pwd" || k == "pass";
}

bool isContentKey(std::string_view key) {
    const std::string k = lower(key);
    for (const char* name : {"datas", "raw", "db_datas", "content", "file_content"})
        if (k == name) return true;
    return false;
}

// Catches encoded content that arrives without a telling key, for example by position. The text
// must be longer than 200 bytes and made only of Base64 characters, the URL-safe ones and line
// breaks included; a single space is enough to have it treated as ordinary text.
bool looksLikeEncodedFile(const std::string& text) {
    if (text.size() <= kMaxString) return false;
    return std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '/' || c == '=' || c == '\n' || c == '\r' ||
               c == '-' || c == '_';
    });
}

// First `head` and last `tail` code points of `text` around "...".
std::string cutMiddle(const std::string& text, size_t head, size_t tail) {
    // The text must hold at least `tail` code points, or n - tail would wrap around; the callers
    // cut only texts longer than that.
    const size_t n = codePointCount(text);
    return codePointSlice(text, 0, head) + "..." + codePointSlice(text, n - tail, n);
}

std::string shortText(const std::string& text) {
    const size_t n = codePointCount(text);
    // Quoting only the first 200 code points keeps the work small for huge texts. If the text is
    // longer, the added quotes alone push the result over the limit, so the cut below still
    // happens.
    std::string quoted = common::pycompat::repr(std::string_view(codePointSlice(text, 0, kMaxString)));
    if (codePointCount(quoted) > kMaxString) {
        // With a limit of 200 this gives head 98 and tail 99, which with the three dots make 200
        // again. Both ends are joined before quoting, so that the closing quote and the text's
        // real end survive the second cut.
        const size_t head = (kMaxString - 3) / 2, tail = kMaxString - 3 - head;
        const std::string kept = codePointSlice(text, 0, head) + codePointSlice(text, n > tail ? n - tail : 0, n);
        quoted = cutMiddle(common::pycompat::repr(std::string_view(kept)), head, tail);
    }
    return quoted;
}

std::string shortOther(std::string text, size_t limit) {
    if (codePointCount(text) <= limit) return text;
    // For the integer limit of 40: head 18, tail 19 and three dots, 40 characters in all.
    const size_t head = (limit - 3) / 2, tail = limit - 3 - head;
    return cutMiddle(text, head, tail);
}

struct Writer {
    // Set when the method's name hints at secrets passed by position, where no key could give them
    // away. Numbers and map keys are still written.
    bool maskAllTexts;

    std::string value(const common::Value& v, int level) const {
        switch (v.type()) {
            case common::Value::value_t::array: return sequence(v, level, "[", "]");
            case common::Value::value_t::object: return map(v, level);
            case common::Value::value_t::string: return text(v.get_ref<const std::string&>());
            case common::Value::value_t::binary: return "<" + std::to_string(v.get_binary().size()) + " bytes>";
            case common::Value::value_t::number_integer:
            case common::Value::value_t::number_unsigned: return shortOther(v.dump(), kMaxLong);
            default: return shortOther(common::pycompat::repr(v), kMaxOther);
        }
    }

    std::string text(const std::string& t) const {
        if (maskAllTexts) return kMask;
        if (looksLikeEncodedFile(t)) return "<file content, " + std::to_string(t.size()) + " characters>";
        return shortText(t);
    }

    std::string sequence(const common::Value& v, int level, const char* left, const char* right) const {
        if (v.empty()) return std::string(left) + right;
        // An empty list was answered above, so "[...]" always stands for items left out.
        if (level <= 0) return std::string(left) + "..." + right;
        std::string out = left;
        size_t i = 0;
        for (const auto& item : v) {
            // Reached only when a seventh item exists: a list of exactly six ends without the
            // dots.
            if (i == kMaxList) {
                out += ", ...";
                break;
            }
            if (i) out += ", ";
            out += value(item, level - 1);
            ++i;
        }
        return out + right;
    }

    std::string map(const common::Value& v, int level) const {
        if (v.empty()) return "{}";
        if (level <= 0) return "{...}";
        std::vector<const std::string*> keys;
        for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(&it.key());
        // Sorting makes the four entries shown the first ones by key, whatever order the map
        // iterates in. Pointers spare copying the keys and hold because the map is not changed
        // here.
        std::sort(keys.begin(), keys.end(), [](auto* a, auto* b) { return *a < *b; });
        std::string out = "{";
        size_t i = 0;
        for (const std::string* key : keys) {
            if (i == kMaxDict) {
                out += ", ...";
                break;
            }
            if (i) out += ", ";
            out += shortText(*key) + ": " + entry(*key, v.at(*key), level - 1);
            ++i;
        }
        return out + "}";
    }

    std::string entry(const std::string& key, const common::Value& v, int level) const {
        // Null and false stay visible, since they tell that no secret was given. This test comes
        // before the walk, so a whole list or map under such a key is masked too.
        if (isSecretKey(key) && !v.is_null() && !(v.is_boolean() && !v.get<bool>())) return kMask;
        if (isContentKey(key) && (v.is_string() || v.is_binary())) {
            const size_t size = v.is_string() ? v.get_ref<const std::string&>().size() : v.get_binary().size();
            return "<file content, " + std::to_string(size) + (v.is_string() ? " characters>" : " bytes>");
        }
        return value(v, level);
    }
};

}  // namespace

std::string shortArguments(const common::Value& args, const common::Value& kwargs, bool maskAllTexts) {
    const Writer writer{maskAllTexts};
    // The pair around both arguments uses up one level. The argument list is thus written at level
    // 5, and a non-empty list nested five deeper, at level 0, appears as "[...]".
    const int level = kMaxLevel - 1;
    return "(" + writer.value(args, level) + ", " + writer.value(kwargs, level) + ")";
}

bool methodCarriesSecrets(std::string_view method) {
    const std::string m = lower(method);
    return m.find("password") != std::string::npos || m.find("token") != std::string::npos ||
           m.find("secret") != std::string::npos;
}

size_t codePointCount(std::string_view text) {
    size_t n = 0;
    // Continuation bytes have the form 10xxxxxx and are not counted, so the two bytes of "é" count
    // as one.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string codePointSlice(std::string_view text, size_t from, size_t to) {
    // Both ends start at the text's end, so a `to` beyond the last code point takes the rest. For
    // "aéb" from 1 to 2, begin becomes byte 1 and end byte 3, which yields "é".
    size_t index = 0, begin = text.size(), end = text.size();
    for (size_t pos = 0; pos < text.size(); ++pos) {
        if ((static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) continue;
        if (index == from) begin = pos;
        if (index == to) {
            end = pos;
            break;
        }
        ++index;
    }
    if (from >= index && begin == text.size()) return {};
    return std::string(text.substr(begin, end - begin));
}

}  // namespace tabulo::rpc::detail
