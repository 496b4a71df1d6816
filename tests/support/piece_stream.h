#pragma once
// An answer's body arriving in pieces of a given size, as the HTTP session hands it to a reader
// that decodes it as it arrives; keeps the largest size the reader let the window grow to.
#include <algorithm>
#include <string>

#include "tabulo/rpc/http_session.h"

namespace larkspan_testing {

class PieceStream : public tabulo::rpc::BodyStream {
public:
    PieceStream(std::string text, size_t piece) : text_(std::move(text)), piece_(std::max<size_t>(piece, 1)) {}
    std::string& window() override { return window_; }
    bool more() override {
        if (at_ >= text_.size()) return false;
        const size_t n = std::min(piece_, text_.size() - at_);
        window_.append(text_, at_, n);
        at_ += n;
        largest_ = std::max(largest_, window_.size());
        return true;
    }
    size_t largest() const { return largest_; }

private:
    std::string text_;
    size_t piece_;
    std::string window_;
    size_t at_ = 0;
    size_t largest_ = 0;
};

}  // namespace larkspan_testing
