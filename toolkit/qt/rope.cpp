// tk::Text: text kept as shared, immutable chunks and an unshared tail.
#include <algorithm>
#include <cstring>

#include "toolkit/logview.h"

namespace tk {
namespace {

// Reads a text's pieces in order, a span at a time.
class Reader {
 public:
  // The reader keeps a pointer and a reference into the text, so the text must outlive it and stay
  // unchanged meanwhile. A null chunk list means there is only the tail.
  Reader(const std::vector<std::shared_ptr<const std::string>>* chunks,
         const std::string& tail)
      : chunks_(chunks), tail_(tail) {
    settle();
  }

  bool done() const { return piece_.empty(); }
  std::string_view piece() const { return piece_; }
  // The chunk the span lies in, when it starts a whole chunk.
  const void* chunkAtStart() const {
    // Null in mid-chunk and in the tail, so two equal non-null results mean both readers stand at
    // the first byte of one shared chunk.
    return offset_ == 0 && index_ < count() ? (*chunks_)[index_].get()
                                            : nullptr;
  }
  // `n` must not exceed the current piece, as remove_prefix does not check it.
  void skip(std::size_t n) {
    piece_.remove_prefix(n);
    offset_ += n;
    if (piece_.empty()) {
      ++index_;
      offset_ = 0;
      settle();
    }
  }

 private:
  std::size_t count() const { return chunks_ ? chunks_->size() : 0; }
  void settle() {
    // An empty piece means the end to done(), so empty chunks are passed over here; otherwise
    // reading would stop before the text behind them.
    while (index_ < count() && (*chunks_)[index_]->empty()) {
      ++index_;
    }
    piece_ = index_ < count()    ? std::string_view(*(*chunks_)[index_])
             : index_ == count() ? std::string_view(tail_)
                                 : std::string_view();
  }

  const std::vector<std::shared_ptr<const std::string>>* chunks_;
  const std::string& tail_;
  std::size_t index_ = 0;
  std::size_t offset_ = 0;
  std::string_view piece_;
};

}  // namespace

std::size_t Text::size() const {
  return (chunks_ ? chunks_->size : 0) + tail_.size();
}

std::string Text::str(std::size_t from) const {
  std::string out;
  // The min keeps a `from` past the end from wrapping the unsigned subtraction; the result is then
  // empty.
  out.reserve(size() - std::min(from, size()));
  Reader r(chunks_ ? &chunks_->list : nullptr, tail_);
  for (; !r.done(); r.skip(r.piece().size())) {
    const std::string_view piece = r.piece();
    if (from < piece.size()) {
      out += piece.substr(from);
    }
    // `from` counts down across pieces: with 5 and pieces of 3 and 4 bytes, the first is passed
    // over, 2 remain, and the second gives its last 2 bytes.
    from -= std::min(from, piece.size());
  }
  return out;
}

bool operator==(const Text& a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  Reader ra(a.chunks_ ? &a.chunks_->list : nullptr, a.tail_);
  for (; !ra.done(); ra.skip(ra.piece().size())) {
    const std::string_view piece = ra.piece();
    if (b.substr(0, piece.size()) != piece) {
      return false;
    }
    b.remove_prefix(piece.size());
  }
  return true;
}

bool operator==(const Text& a, const Text& b) {
  return a.size() == b.size() && Text::sameStart(a, b, a.size());
}

bool Text::sameStart(const Text& a, const Text& b, std::size_t n) {
  // This also keeps both pieces non-empty while `n` is above 0, so each span below is at least 1
  // and the loop ends.
  if (a.size() < n || b.size() < n) {
    return false;
  }
  Reader ra(a.chunks_ ? &a.chunks_->list : nullptr, a.tail_);
  Reader rb(b.chunks_ ? &b.chunks_->list : nullptr, b.tail_);
  while (n > 0) {
    // A chunk both share is equal without a look at its bytes.
    const void* chunk = ra.chunkAtStart();
    // Chunk borders may differ: pieces of 5 and 3 bytes give a span of 3, and the first reader
    // goes on in mid-chunk.
    const std::size_t span =
        std::min({n, ra.piece().size(), rb.piece().size()});
    if ((chunk == nullptr || chunk != rb.chunkAtStart()) &&
        std::memcmp(ra.piece().data(), rb.piece().data(), span) != 0) {
      return false;
    }
    ra.skip(span);
    rb.skip(span);
    n -= span;
  }
  return true;
}

}  // namespace tk
