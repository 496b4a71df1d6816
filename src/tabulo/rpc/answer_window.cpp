#include "tabulo/rpc/answer_window.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tabulo::rpc {

namespace {

// The end of the last whole UTF-8 sequence in `text` from `from` on: a sequence whose last bytes
// have not arrived yet is left for the next check.
size_t completeBoundary(const std::string& text, size_t from) {
    const size_t n = text.size();
    for (size_t back = 1; back <= 4 && back <= n - from; ++back) {
        const auto c = static_cast<unsigned char>(text[n - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        return back < length ? n - back : n;
    }
    return n;
}

}  // namespace

size_t countLineEnds(const char* p, const char* end, const char** last) {
    size_t count = 0;
#if defined(__SSE2__)
    const __m128i newline = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline)))) {
            count += static_cast<size_t>(__builtin_popcount(mask));
            if (last) *last = p + 31 - __builtin_clz(mask);
        }
        p += 16;
    }
#endif
    for (; p < end; ++p)
        if (*p == '\n') {
            ++count;
            if (last) *last = p;
        }
    return count;
}

AnswerWindow::AnswerWindow(BodyStream& stream) : stream_(stream), text_(stream.window()) {
    const size_t boundary = completeBoundary(text_, 0);
    if (simdjson::validate_utf8(text_.data(), boundary)) checked_ = boundary;
    else notUtf8_ = true;
}

void AnswerWindow::drop(size_t keep) {
    const size_t n = std::min(keep - dropped_, checked_);
    if (n == 0) return;
    const char* start = text_.data();
    const char* last = nullptr;
    droppedLines_ += countLineEnds(start, start + n, &last);
    if (last) droppedLineStart_ = dropped_ + static_cast<size_t>(last - start) + 1;
    text_.erase(0, n);
    checked_ -= n;
    dropped_ += n;
}

bool AnswerWindow::more(size_t keep) {
    drop(keep);
    if (notUtf8_ || ended_) return false;
    for (;;) {
        const size_t before = checked_;
        const bool arrived = stream_.more();
        if (!arrived) ended_ = true;
        // At the end, a sequence still open is checked as it is (and found wanting).
        const size_t boundary = arrived ? completeBoundary(text_, checked_) : text_.size();
        if (boundary > checked_) {
            if (!simdjson::validate_utf8(text_.data() + checked_, boundary - checked_)) {
                notUtf8_ = true;
                return false;
            }
            checked_ = boundary;
        }
        if (checked_ > before) return true;
        if (ended_) return false;
    }
}

bool AnswerWindow::more(size_t keep, const char*& at, const char*& end) {
    // The window lets go of what lies before the place kept even when nothing more comes.
    const size_t place = offsetOf(at);
    const bool arrived = more(keep);
    at = pointerTo(place);
    end = this->end();
    return arrived;
}

size_t AnswerWindow::lineEndsBefore(size_t offset) const {
    return droppedLines_ + countLineEnds(text_.data(), pointerTo(offset));
}

size_t AnswerWindow::lineStartBefore(size_t offset) const {
    for (const char* p = pointerTo(offset); p > text_.data(); --p)
        if (p[-1] == '\n') return offsetOf(p);
    return droppedLineStart_;
}

std::string AnswerWindow::rest(size_t offset) {
    drop(offset);
    while (!ended_ && stream_.more()) {
    }
    ended_ = true;
    std::string out = std::move(text_);
    text_.clear();
    checked_ = 0;
    dropped_ = offset + out.size();
    return out;
}

}  // namespace tabulo::rpc
