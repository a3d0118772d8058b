// The typed line and the opacity read from it, each against a plain
// reading written here from what the headers promise: lines split at '\n',
// one byte-order mark dropped, a bound; and a number whose alpha is worked
// out digit by digit, exactly.
#include <algorithm>
#include <sstream>
#include <vector>

#include "image/opacity.h"
#include "platform/console.h"
#include "platform/line_input.h"
#include "tests/fuzz/checks.h"

namespace fuzz {
namespace {

struct Line {
  platform::LineRead read;
  std::string text;
};

// Moves `at` past the line's '\n'; with none left it goes one past the end, so the next call
// reports ended, and "ab\n" gives "ab" then ended, never an empty line. '\r' stays in the text.
// The mark comes off before the bound is checked, and a line over the bound gives too_long with
// its first `limit` bytes.
Line reference_line(const std::string& input, std::size_t& at, std::size_t limit) {
  if (at >= input.size()) return {platform::LineRead::ended, ""};
  std::size_t end = input.find('\n', at);
  if (end == std::string::npos) end = input.size();
  std::string text = input.substr(at, end - at);
  at = end + 1;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  if (text.size() > limit) return {platform::LineRead::too_long, text.substr(0, limit)};
  return {platform::LineRead::line, text};
}

// Hands read_opacity the input through the same read_bounded_line checked above; writes and pauses
// are dropped.
class TypedConsole final : public platform::Console {
 public:
  explicit TypedConsole(const std::string& input) : input_(input) {}
  void write(const std::string&) override {}
  platform::LineRead read_line(std::size_t limit, std::string& line) override {
    return platform::read_bounded_line(input_, limit, line);
  }
  void pause() override {}

 private:
  std::istringstream input_;
};

// The line's characters, as ASCII where they have a twin: full-width forms,
// the ideographic space and full stop as ' ' and '.'; the enumeration comma
// stays itself (it may end a sentence but is no decimal comma), any other
// byte is its value.
constexpr int kEnumerationComma = 0x3001;

std::vector<int> narrowed(const std::string& line) {
  std::vector<int> out;
  for (std::size_t i = 0; i < line.size();) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(line[i + k]); };
    // Each length is tested before b(1) and b(2) are read. U+FF01..U+FF3F lose 0x60 from their
    // last byte: the full-width '５' (EF BC 95) becomes 0x35, '5'.
    if (i + 3 <= line.size() && b(0) == 0xEF && b(1) == 0xBC && b(2) >= 0x81 && b(2) <= 0xBF) {
      out.push_back(b(2) - 0x60);
      i += 3;
    } else if (i + 3 <= line.size() && b(0) == 0xE3 && b(1) == 0x80 && b(2) >= 0x80 && b(2) <= 0x82) {
      out.push_back(b(2) == 0x80 ? ' ' : b(2) == 0x81 ? kEnumerationComma : '.');
      i += 3;
    } else {
      out.push_back(b(0));
      ++i;
    }
  }
  return out;
}

// 128 is the formula's alpha for 50: (51·50 + 10)/20 = 128.
struct Expected {
  bool ended = false;
  int alpha = 128;
  bool note = false;
};

bool blank(int c) { return c == ' ' || c == '\t' || c == '\r'; }
bool digit(int c) { return c >= '0' && c <= '9'; }
bool trailing(int c) {
  return blank(c) || c == '%' || c == ',' || c == '.' || c == ';' || c == '!' || c == '?' ||
         c == kEnumerationComma;
}

// Blank lines are skipped and the first other line decides. Input ending first gives ended, 128
// and no note; an overlong line, or anything else not read as a number, gives 128 with a note.
Expected reference_opacity(const std::string& input) {
  const Expected not_a_number{false, 128, true};
  std::size_t at = 0;
  for (;;) {
    const Line line = reference_line(input, at, image::kOpacityLineLimit);
    if (line.read == platform::LineRead::ended) return {true, 128, false};
    if (line.read == platform::LineRead::too_long) return not_a_number;
    const std::vector<int> s = [&] {
      std::vector<int> all = narrowed(line.text);
      while (!all.empty() && blank(all.back())) all.pop_back();
      return all;
    }();
    std::size_t i = 0;
    while (i < s.size() && blank(s[i])) ++i;
    if (i == s.size()) continue;
    const bool negative = s[i] == '-';
    if (s[i] == '+' || s[i] == '-') ++i;
    std::string whole;
    std::string fraction;
    while (i < s.size() && digit(s[i])) whole += static_cast<char>(s[i++]);
    if (whole.empty()) return not_a_number;
    bool comma = false;
    // A separator counts only with a digit after it, so "5." leaves its '.' to the trailing check.
    // A ',' point still gives the number but earns a note.
    if (i + 1 < s.size() && (s[i] == '.' || s[i] == ',') &&
        digit(s[i + 1])) {
      comma = s[i] == ',';
      ++i;
      while (i < s.size() && digit(s[i])) fraction += static_cast<char>(s[i++]);
    }
    for (; i < s.size(); ++i) {
      if (!trailing(s[i])) return not_a_number;
    }
    // All zeros leave the string empty, standing for 0, because npos is clamped to the size.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    const bool zero_fraction = fraction.find_first_not_of('0') == std::string::npos;
    // "-0" and "-0.00" fall through and read as 0, with a note only when a comma was used.
    if (negative && (!whole.empty() || !zero_fraction)) return {false, 0, true};
    // Length is tested before stoi, so a long run of digits never reaches it; "100.00" passes on
    // and gives (5100 + 10)/20 = 255 with no note.
    if (whole.size() > 3 || (!whole.empty() && std::stoi(whole) > 100) ||
        (whole == "100" && !zero_fraction)) {
      return {false, 255, true};
    }
    // ⌊255·v/100 + 1/2⌋ = ⌊(51·v + 10)/20⌋, with 51·v by long multiplication
    // of every digit, the fraction's own remainder dropped (it never decides).
    const int w = whole.empty() ? 0 : std::stoi(whole);
    int carry = 0;
    // carry ends as ⌊51·0.f⌋: for "50.5", (5·51)/10 = 25, and (2550 + 10 + 25)/20 = 129, as
    // ⌊255·50.5/100 + ½⌋ = ⌊129.275⌋ = 129.
    for (std::size_t k = fraction.size(); k-- > 0;) carry = ((fraction[k] - '0') * 51 + carry) / 10;
    return {false, (51 * w + 10 + carry) / 20, comma};
  }
}

}  // namespace

// The first byte is the line bound; each line is then compared reader against reference until
// ended, and after that the whole input goes through read_opacity.
std::string check_opacity(const std::uint8_t* data, std::size_t size) {
  Bytes in{data, size};
  const std::size_t limit = in.take();
  const std::string input(reinterpret_cast<const char*>(in.data), in.size);

  std::istringstream stream(input);
  std::size_t at = 0;
  for (int n = 0;; ++n) {
    // Preset so a read that leaves `line` untouched differs even from the empty text expected at
    // the end.
    std::string line = "left over";
    const platform::LineRead read = platform::read_bounded_line(stream, limit, line);
    const Line expected = reference_line(input, at, limit);
    if (read != expected.read || line != expected.text) {
      return "line " + std::to_string(n) + " with a bound of " + std::to_string(limit) +
             " is read otherwise";
    }
    if (read == platform::LineRead::ended) break;
  }

  TypedConsole console(input);
  const image::OpacityReading reading = image::read_opacity(console);
  const Expected expected = reference_opacity(input);
  if (reading.ended != expected.ended) return "the end of input is read otherwise";
  if (!(reading.opacity >= 0 && reading.opacity <= 100)) return "an opacity out of 0..100";
  if (image::alpha_for_opacity(reading.opacity) != expected.alpha) {
    return "alpha " + std::to_string(image::alpha_for_opacity(reading.opacity)) +
           " where the typed value gives " + std::to_string(expected.alpha);
  }
  if (reading.note.empty() == expected.note) return "a note where none is due, or none where one is";
  return "";
}

}  // namespace fuzz

SKINALPHA_FUZZ_ENTRY(check_opacity)
