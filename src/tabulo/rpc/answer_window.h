#pragma once
// The part of an answer's body that a reader decoding it as it arrives still works on: the bytes
// from the earliest place it may have to go back to, and what arrived since. The reader says
// which place that is each time it asks for more; what lies before goes. Every byte handed to
// the reader has been checked to be UTF-8 (a sequence split between two arrivals waits for its
// end), and the line ends of what went are counted, so a reader can still say on which line a
// place stood.
#include <cstddef>
#include <string>

#include "tabulo/rpc/http_session.h"

namespace tabulo::rpc {

class AnswerWindow {
public:
    explicit AnswerWindow(BodyStream& stream);

    // The checked bytes at hand.
    const char* begin() const { return text_.data(); }
    const char* end() const { return text_.data() + checked_; }
    // The place in the body of a pointer into the window, and the pointer to a place still held.
    size_t offsetOf(const char* p) const { return dropped_ + static_cast<size_t>(p - text_.data()); }
    const char* pointerTo(size_t offset) const { return text_.data() + (offset - dropped_); }

    // Lets go of the bytes before the place `keep`, waits for more and checks them. False when
    // nothing more can be read: the body has ended, or what follows is not UTF-8 (notUtf8()).
    // Pointers into the window are void afterwards; places stay.
    bool more(size_t keep);
    // The same for a reader standing at `at` in the window, which ends at `end`: both are moved
    // to the same places in the window as it is now, whether or not more came.
    bool more(size_t keep, const char*& at, const char*& end);
    bool notUtf8() const { return notUtf8_; }

    // Line ends in the body before the place `offset`, and the place where its line starts
    // (`offset` must still be held, or be the end of what went).
    size_t lineEndsBefore(size_t offset) const;
    size_t lineStartBefore(size_t offset) const;

    // The body from the place `offset` (still held) to its end, waiting for all of it, whether
    // UTF-8 or not; the window is spent afterwards.
    std::string rest(size_t offset);

private:
    void drop(size_t keep);

    BodyStream& stream_;
    std::string& text_;
    size_t checked_ = 0;     // bytes of the window checked to be UTF-8
    size_t dropped_ = 0;     // bytes of the body let go before the window
    size_t droppedLines_ = 0;
    size_t droppedLineStart_ = 0;  // where the last line that began in what went starts
    bool ended_ = false;
    bool notUtf8_ = false;
};

// The number of line ends ("\n") in [p, end); `last`, when given, gets the last of them (and
// is left alone when there is none).
size_t countLineEnds(const char* p, const char* end, const char** last = nullptr);

}  // namespace tabulo::rpc
