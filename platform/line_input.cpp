// Reads through the stream buffer itself: a bounded std::getline does not
// exist, and taking a character at a time through the stream would build a
// sentry per byte of a 200 MB line.
#include "platform/line_input.h"

namespace platform {
namespace {

// A byte-order mark starts a file Notepad saved as UTF-8, and a paste may
// carry one; before a typed "y" it would turn the answer into a No.
const std::string kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

LineRead read_bounded_line(std::istream& input, std::size_t limit,
                           std::string& line) {
  line.clear();
  if (input.eof() || input.bad()) return LineRead::ended;
  if (input.tie() != nullptr) input.tie()->flush();
  std::streambuf* buffer = input.rdbuf();
  using Traits = std::istream::traits_type;
  bool any = false;
  bool over = false;
  bool marked = false;
  for (;;) {
    const Traits::int_type c = buffer->sbumpc();
    if (Traits::eq_int_type(c, Traits::eof())) {
      input.setstate(any ? std::ios::eofbit
                         : std::ios::eofbit | std::ios::failbit);
      break;
    }
    any = true;
    if (Traits::to_char_type(c) == '\n') break;
    // A line that may still open with the mark is held past a bound under
    // three bytes, so the mark is dropped whatever the bound.
    const bool mark_so_far =
        !marked && line.size() < kByteOrderMark.size() &&
        line.compare(0, line.size(), kByteOrderMark, 0, line.size()) == 0;
    if (line.size() < limit || mark_so_far) {
      line += Traits::to_char_type(c);
      if (!marked && line == kByteOrderMark) {
        line.clear();
        marked = true;
      }
    } else {
      over = true;
    }
  }
  if (!any) return LineRead::ended;
  if (line.size() > limit) {
    line.resize(limit);
    over = true;
  }
  return over ? LineRead::too_long : LineRead::line;
}

}  // namespace platform
