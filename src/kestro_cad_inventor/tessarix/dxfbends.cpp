/*
 * Rewrites a DXF file so that every long enough LINE on one layer is replaced by two short pieces
 * at its ends, leaving the middle open. The file step splits the text into lines, hands them to
 * the line step and writes the result. The line step works on pairs of group code and value in two
 * passes: the first finds a free handle across the whole file, the second copies or splits the
 * entities and draws new handles from that counter. The header's handle seed is updated last, when
 * the counter is final.
 */
#include "kestro_cad_inventor/tessarix/dxfbends.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>

#include "common/logging.h"
#include "kestrova/filesystem/atomic_file.h"

namespace kestro_cad_inventor::dxfbends {

namespace {

std::string trimmed(const std::string& text) {
    const char* ws = " \t\r\n\f\v";
    const auto b = text.find_first_not_of(ws);
    // Blank text has to leave here, since substr with npos as its start would throw.
    if (b == std::string::npos) return {};
    return text.substr(b, text.find_last_not_of(ws) - b + 1);
}

// A value of more than 15 hexadecimal digits is no handle the counter can go on from (the file
// is outside data): it is read as no handle, as a value that is not hexadecimal is.
std::optional<long long> hexNumber(const std::string& text) {
    const std::string t = trimmed(text);
    // Signs and a "0x" prefix are refused too. Fifteen digits are 60 bits, so stoll cannot
    // overflow, nor can adding one to the result.
    if (t.empty() || t.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos || t.size() > 15) return std::nullopt;
    return std::stoll(t, nullptr, 16);
}

// Accepts a decimal comma: "12,5" reads as 12.5. The whole text must be a number, so "1,234.5"
// becomes "1.234.5" and gives none.
std::optional<double> coordinate(const std::string& text) {
    std::string t = trimmed(text);
    for (char& ch : t) {
        if (ch == ',') ch = '.';
    }
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string hexText(long long value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%llX", value);
    return buffer;
}

// Both lines are kept untrimmed, so that an untouched pair is written back with its original
// spacing.
struct Pair {
    std::string codeLine;
    std::string value;
};

}  // namespace

std::string _number(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.12f", value);
    std::string text = buffer;
    while (!text.empty() && text.back() == '0') text.pop_back();
    // Keeps one decimal on whole numbers: 3 is printed as "3.000000000000", stripped to "3." and
    // ends as "3.0".
    if (!text.empty() && text.back() == '.') text.push_back('0');
    return text;
}

// With a length of 10, a line from (0,0) to (100,0) becomes (0,0)-(10,0) and (90,0)-(100,0). The
// layer must match exactly, case included.
std::vector<std::string> shorten_lines(const std::vector<std::string>& lines, const std::string& layer, double length) {
    const std::size_t pairCount = lines.size() / 2;
    std::vector<Pair> pairs;
    std::vector<std::string> codes;
    pairs.reserve(pairCount);
    codes.reserve(pairCount);
    for (std::size_t i = 0; i < pairCount; ++i) {
        pairs.push_back({lines[2 * i], lines[2 * i + 1]});
        codes.push_back(trimmed(lines[2 * i]));
    }
    long long nextHandle = 1;
    bool hasSeed = false;
    for (std::size_t i = 0; i < pairCount; ++i) {
        // The seed's value also has code 5 but is the next free handle, not one in use, so it is
        // not raised by one: a highest handle of 2F and a seed of 30 both lead to 30.
        const bool isSeedValue = i > 0 && codes[i - 1] == "9" && trimmed(pairs[i - 1].value) == "$HANDSEED";
        if ((codes[i] == "5" || codes[i] == "105") && !isSeedValue) {
            if (const auto h = hexNumber(pairs[i].value)) nextHandle = std::max(nextHandle, *h + 1);
        } else if (codes[i] == "9" && trimmed(pairs[i].value) == "$HANDSEED" && i + 1 < pairCount) {
            hasSeed = true;
            if (const auto h = hexNumber(pairs[i + 1].value)) nextHandle = std::max(nextHandle, *h);
        }
    }
    // The pieces together take twice the length; the extra 2 ensures a real gap between them.
    const double minLength = 2 * length + 2;
    std::vector<Pair> out;
    out.reserve(pairCount + 16);
    std::size_t i = 0;
    while (i < pairCount) {
        if (!(codes[i] == "0" && trimmed(pairs[i].value) == "LINE")) {
            out.push_back(pairs[i]);
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < pairCount && codes[end] != "0") ++end;
        std::map<std::string, std::size_t> positions;
        // Offsets count from the entity's start, so they also index the two copies made below.
        // emplace keeps the first pair of a repeated code.
        for (std::size_t k = i; k < end; ++k) positions.emplace(codes[k], k - i);
        const std::size_t start = i;
        i = end;
        const auto keep = [&] {
            for (std::size_t k = start; k < end; ++k) out.push_back(pairs[k]);
        };
        bool complete = true;
        for (const char* code : {"8", "10", "20", "11", "21"}) complete = complete && positions.count(code);
        // Testing complete first matters: operator[] on a missing code would insert offset 0 and
        // read the wrong pair.
        if (!complete || trimmed(pairs[start + positions["8"]].value) != layer) {
            keep();
            continue;
        }
        const auto sx = coordinate(pairs[start + positions["10"]].value);
        const auto sy = coordinate(pairs[start + positions["20"]].value);
        const auto ex = coordinate(pairs[start + positions["11"]].value);
        const auto ey = coordinate(pairs[start + positions["21"]].value);
        if (!sx || !sy || !ex || !ey) {
            keep();
            continue;
        }
        const double lineLength = std::hypot(*ex - *sx, *ey - *sy);
        // For a length of zero or more this also keeps lines without extent, which the division
        // below could not handle.
        if (lineLength <= minLength) {
            keep();
            continue;
        }
        const double dx = (*ex - *sx) / lineLength * length;
        const double dy = (*ey - *sy) / lineLength * length;
        // Both pieces start as full copies, so colour, line type and other pairs carry over.
        std::vector<Pair> first(pairs.begin() + static_cast<std::ptrdiff_t>(start), pairs.begin() + static_cast<std::ptrdiff_t>(end));
        std::vector<Pair> second = first;
        first[positions["11"]].value = _number(*sx + dx);
        first[positions["21"]].value = _number(*sy + dy);
        second[positions["10"]].value = _number(*ex - dx);
        second[positions["20"]].value = _number(*ey - dy);
        // The first piece keeps the original handle; two entities must not share one.
        if (positions.count("5")) second[positions["5"]].value = hexText(nextHandle++);
        out.insert(out.end(), first.begin(), first.end());
        out.insert(out.end(), second.begin(), second.end());
    }
    if (hasSeed) {
        for (std::size_t k = 0; k + 1 < out.size(); ++k) {
            if (trimmed(out[k].codeLine) == "9" && trimmed(out[k].value) == "$HANDSEED") {
                // Written even when nothing was split; a file without a seed gets none.
                out[k + 1].value = hexText(nextHandle);
                break;
            }
        }
    }
    std::vector<std::string> result;
    result.reserve(out.size() * 2 + 1);
    for (const auto& p : out) {
        result.push_back(p.codeLine);
        result.push_back(p.value);
    }
    // An odd last line belongs to no pair and is handed back unchanged.
    if (lines.size() % 2 == 1) result.push_back(lines.back());
    return result;
}

// The two paths must name different files, because temp_path is deleted at the end.
void shorten_file(const std::string& temp_path, const std::string& out_path, const std::string& layer, double length) {
    const std::string content = kestrova::filesystem::readFileContent(temp_path);
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < content.size(); ++i) {
        const char ch = content[i];
        if (ch == '\r' || ch == '\n') {
            lines.push_back(std::move(current));
            current.clear();
            // CR LF counts as one ending; an empty line in between would shift every code and
            // value after it.
            if (ch == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
        } else {
            current.push_back(ch);
        }
    }
    if (!current.empty()) lines.push_back(std::move(current));
    const auto rewritten = shorten_lines(lines, layer, length);
    std::string output;
    std::size_t total = 0;
    for (const auto& l : rewritten) total += l.size() + 2;
    output.reserve(total);
    for (const auto& l : rewritten) {
        output += l;
        output += "\r\n";
    }
    // The output is replaced only once complete; the export is removed only after that.
    kestrova::filesystem::replaceFileContent(out_path, output);
    std::error_code ec;
    // The error code form does not throw: the output is already in place, so a leftover export
    // only earns a warning.
    std::filesystem::remove(temp_path, ec);
    if (ec) LK_WARNING("Unable to delete the file " + temp_path + ": " + ec.message());
}

}  // namespace kestro_cad_inventor::dxfbends
