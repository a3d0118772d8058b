// Opacity input and the alpha pass.
#include "image/opacity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "codec/parallel.h"

namespace image {
namespace {

// Input is UTF-8; hex escapes stay bytes whatever the literal encoding.
const std::string kIdeographicSpace = "\xE3\x80\x80";  // U+3000
const std::string kIdeographicStop = "\xE3\x80\x82";   // U+3002 "。"
const std::string kIdeographicComma = "\xE3\x80\x81";  // U+3001 "、"
// Full-width forms U+FF01..U+FF3F, as an input method types "+", "-", the
// digits, "%" and "，" in full-width mode: EF BC 81..BF, each twin of
// '!'..'_'.
const std::string kFullWidthLead = "\xEF\xBC";

// Fraction digits past these change no double; the alpha is taken from all
// of them (alpha_of_digits).
constexpr int kFractionDigitsKept = 17;

bool is_ascii_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool has_at(const std::string& line, std::size_t at, std::size_t end,
            const std::string& what) {
  return end - at >= what.size() && line.compare(at, what.size(), what) == 0;
}

// The character from `at` on (before `end`) as ASCII, with its length in
// bytes; full-width forms read as their ASCII twins, and the ideographic
// space, full stop and comma as ' ', '.' and ','.
char narrow_at(const std::string& line, std::size_t at, std::size_t end,
               std::size_t& length) {
  if (has_at(line, at, end, kFullWidthLead) && end - at >= 3) {
    const auto third = static_cast<unsigned char>(line[at + 2]);
    if (third >= 0x81 && third <= 0xBF) {
      length = 3;
      return static_cast<char>(third - 0x60);
    }
  }
  length = 3;
  if (has_at(line, at, end, kIdeographicSpace)) return ' ';
  if (has_at(line, at, end, kIdeographicStop)) return '.';
  if (has_at(line, at, end, kIdeographicComma)) return ',';
  length = 1;
  return line[at];
}

// What may follow the number: blanks, a percent sign and the punctuation
// that ends a typed sentence.
bool is_trailing(char c) {
  return is_ascii_blank(c) || c == ' ' || c == '%' || c == ',' || c == '.' ||
         c == ';' || c == '!' || c == '?';
}

OpacityReading not_a_number() {
  OpacityReading reading;
  reading.note = "无法识别输入的不透明度(应为0-100的数字，如50或30.5)，按推荐值" +
                 std::to_string(kDefaultOpacity) + "处理";
  return reading;
}

// A value as the user would write it: no trailing zeros, no lone point.
std::string shown(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", value);
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out;
}

// The alpha a value within 0..100 stands for, from its decimal digits, as
// alpha_for_opacity rounds it but exactly: 255·v/100 rounded half up is
// ⌊(51·v + 10) / 20⌋, and with v = whole + 0.f1f2..., the part of 51·0.f1f2...
// below 1 never carries the sum past a multiple of 20. So ⌊51·0.f1f2...⌋,
// long multiplication's carry out of the fraction, is all that counts of it.
std::uint8_t alpha_of_digits(int whole, const std::string& fraction_digits) {
  int carry = 0;
  for (auto d = fraction_digits.rbegin(); d != fraction_digits.rend(); ++d) {
    carry = ((*d - '0') * 51 + carry) / 10;
  }
  return static_cast<std::uint8_t>((51 * whole + 10 + carry) / 20);
}

// The number in line[begin, end), which holds no blank at either end.
OpacityReading reading_of(const std::string& line, std::size_t begin,
                          std::size_t end) {
  std::size_t at = begin;
  std::size_t length = 0;
  const char first = narrow_at(line, at, end, length);
  const bool negative = first == '-';
  if (first == '+' || first == '-') at += length;
  int digits = 0;
  int whole = 0;
  for (; at < end; at += length) {
    const char c = narrow_at(line, at, end, length);
    if (c < '0' || c > '9') break;
    // Past 100 only the side matters; stopping here keeps it an int.
    whole = std::min(whole * 10 + (c - '0'), 1000);
    ++digits;
  }
  if (digits == 0) return not_a_number();
  double fraction = 0;
  double scale = 1;
  std::string fraction_digits;
  bool comma = false;
  const char point = at < end ? narrow_at(line, at, end, length) : '\0';
  // A decimal comma, as much of Europe writes "30,5", when digits follow it;
  // otherwise it closes the sentence. The enumeration comma "、" lists
  // things and is neither.
  const bool separator =
      point == '.' || (point == ',' && !has_at(line, at, end, kIdeographicComma));
  if (separator) {
    std::size_t next = 0;
    const std::size_t after_point = at + length;
    if (after_point < end) {
      const char c = narrow_at(line, after_point, end, next);
      if (c >= '0' && c <= '9') {
        comma = point == ',';
        for (at = after_point; at < end; at += length) {
          const char d = narrow_at(line, at, end, length);
          if (d < '0' || d > '9') break;
          fraction_digits += d;
          if (fraction_digits.size() > std::size_t{kFractionDigitsKept}) continue;
          fraction = fraction * 10 + (d - '0');
          scale *= 10;
        }
      }
    }
  }
  for (; at < end; at += length) {
    if (!is_trailing(narrow_at(line, at, end, length))) return not_a_number();
  }
  double value = whole + fraction / scale;
  if (negative) value = -value;
  // Out of range is decided from every digit typed: 100.000000001 is past
  // 100 though the digits kept for the value make it 100 exactly.
  const bool fraction_zero =
      fraction_digits.find_first_not_of('0') == std::string::npos;
  const bool above = !negative && (whole > 100 || (whole == 100 && !fraction_zero));
  const bool below = negative && (whole > 0 || !fraction_zero);
  const bool clamped = above || below;
  OpacityReading reading;
  reading.opacity = above ? 100.0 : below ? 0.0 : std::clamp(value, 0.0, 100.0);
  if (!clamped && !negative) {
    // A value typed with many digits, within a hair of where the alpha
    // changes, is held as the nearest double that rounds as the value does.
    const std::uint8_t alpha = alpha_of_digits(whole, fraction_digits);
    for (int step = 0; step < 64 && alpha_for_opacity(reading.opacity) != alpha; ++step) {
      const double toward = alpha_for_opacity(reading.opacity) < alpha ? 100.0 : 0.0;
      reading.opacity = std::nextafter(reading.opacity, toward);
    }
  }
  if (clamped) {
    reading.note = "不透明度超出0-100范围，按" +
                   std::to_string(static_cast<int>(reading.opacity)) + "处理";
  } else if (comma) {
    // "1,000" may mean a thousand to some: the reading is said.
    reading.note = "逗号按小数点处理，不透明度为" + shown(reading.opacity);
  }
  return reading;
}

}  // namespace

OpacityReading read_opacity(platform::Console& console) {
  std::string line;
  for (;;) {
    const platform::LineRead read = console.read_line(kOpacityLineLimit, line);
    if (read == platform::LineRead::ended) break;
    if (read == platform::LineRead::too_long) {
      OpacityReading reading;
      reading.note = "输入的内容太长，已忽略，按推荐值" +
                     std::to_string(kDefaultOpacity) + "处理";
      return reading;
    }
    std::size_t begin = 0;
    std::size_t end = line.size();
    std::size_t length = 0;
    while (begin < end && (is_ascii_blank(line[begin]) ||
                           narrow_at(line, begin, end, length) == ' ')) {
      begin += is_ascii_blank(line[begin]) ? 1 : length;
    }
    while (end > begin) {
      if (is_ascii_blank(line[end - 1])) {
        --end;
      } else if (end - begin >= 3 &&
                 line.compare(end - 3, 3, kIdeographicSpace) == 0) {
        end -= 3;
      } else {
        break;
      }
    }
    if (begin < end) return reading_of(line, begin, end);
  }
  OpacityReading reading;
  reading.ended = true;
  return reading;
}

std::uint8_t alpha_for_opacity(double opacity) {
  // NaN fails every comparison and lands on 0 like any low value.
  const double clamped = opacity >= 100 ? 100 : opacity > 0 ? opacity : 0;
  return static_cast<std::uint8_t>(std::floor(clamped * 255 / 100 + 0.5));
}

void set_alpha(unsigned char* rgba, std::size_t pixel_count,
               std::uint8_t alpha) {
  // A large image's pass is shared out; a small one is not worth a helper.
  const unsigned parts = pixel_count >= (std::size_t{1} << 20) ? image::worker_count() : 1;
  image::run_parts(parts, [&](unsigned part) {
    const std::size_t end = pixel_count * (part + 1) / parts;
    for (std::size_t i = pixel_count * part / parts; i < end; ++i) rgba[i * 4 + 3] = alpha;
  });
}

}  // namespace image
