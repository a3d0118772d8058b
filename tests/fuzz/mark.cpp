// The mark a written PNG carries: a mark written for any backup proves its
// own file made from that backup and no other, and proves nothing of a file
// it was carried into; a text chunk gives back its text; any bytes at all are
// looked through without a read past their end.
#include <vector>

#include "codec/png_chunk.h"
#include "codec/png_text.h"
#include "image/backup_origin.h"
#include "tests/fuzz/checks.h"

namespace fuzz {

std::string check_mark(const std::uint8_t* data, std::size_t size) {
  // As given: the fuzzer's own copy ends where the input ends.
  image::read_mark(data, size, image::Fingerprint{});
  std::string ignored;
  image::find_png_text(data, size, "skinalpha", ignored);

  Bytes in{data, size};
  image::Fingerprint backup;
  for (int i = 0; i < 8; ++i) backup.size = backup.size << 8 | in.take();
  for (int i = 0; i < 4; ++i) backup.crc = backup.crc << 8 | in.take();
  for (int i = 0; i < 4; ++i) backup.adler = backup.adler << 8 | in.take();
  const std::size_t keyword_length = 1 + in.take() % 79;
  std::string keyword;
  for (std::size_t i = 0; i < keyword_length; ++i) {
    keyword += static_cast<char>(1 + in.take() % 255);  // no NUL
  }
  if (keyword == "skinalpha backup") keyword += '2';  // the mark's own, found first
  const std::string text(reinterpret_cast<const char*>(in.data), in.size);

  // A file as the writer lays it out: the mark right after IHDR, binding
  // every other byte; the rest of the input's bytes as a chunk after it.
  std::vector<unsigned char> head(image::kPngSignature, image::kPngSignature + 8);
  const unsigned char ihdr[13] = {0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0};
  image::append_png_chunk(head, "IHDR", ihdr, sizeof ihdr);
  std::vector<unsigned char> tail;
  image::append_png_chunk(tail, "zzZz", in.data, in.size);
  const std::vector<unsigned char> note = image::png_text_chunk(keyword, text);
  tail.insert(tail.end(), note.begin(), note.end());
  image::append_png_chunk(tail, "IDAT", nullptr, 0);
  image::append_png_chunk(tail, "IEND", nullptr, 0);
  const image::Fingerprint rest =
      image::fingerprint_of({{head.data(), head.size()}, {tail.data(), tail.size()}});
  const std::vector<unsigned char> mark = image::backup_mark(backup, rest);
  std::vector<unsigned char> png(head);
  png.insert(png.end(), mark.begin(), mark.end());
  png.insert(png.end(), tail.begin(), tail.end());

  // Exactly as long as the file, so a read past it is seen.
  std::vector<unsigned char> exact(png);
  if (image::read_mark(exact.data(), exact.size(), backup) != image::Mark::this_output) {
    return "a written mark does not prove its own file";
  }
  image::Fingerprint other = backup;
  other.adler ^= 1;
  if (image::read_mark(exact.data(), exact.size(), other) != image::Mark::names_another) {
    return "a written mark names another backup too";
  }
  // Any other byte changed, or a chunk added after the image (a frame of an
  // animation), and the mark proves nothing of the file it now sits in.
  std::vector<unsigned char> edited(png);
  const std::size_t mark_at = head.size();
  std::size_t at = (size == 0 ? 0 : data[size - 1]) % (edited.size() - mark.size());
  if (at >= mark_at) at += mark.size();
  edited[at] ^= 0x01;
  const image::Mark after_edit = image::read_mark(edited.data(), edited.size(), backup);
  if (after_edit == image::Mark::this_output) return "an edited file still counts as made";
  std::vector<unsigned char> animated(png.begin(), png.end() - 12);
  image::append_png_chunk(animated, "fdAT", in.data, in.size % 64);
  image::append_png_chunk(animated, "IEND", nullptr, 0);
  if (image::read_mark(animated.data(), animated.size(), backup) != image::Mark::names_this_backup) {
    return "a frame added after the image leaves the mark proving its file";
  }
  std::string found;
  if (!image::find_png_text(exact.data(), exact.size(), keyword, found) || found != text) {
    return "a text chunk does not give back its text";
  }
  // Cut anywhere inside the mark, the file has none.
  const std::size_t cut = mark_at + (size == 0 ? 0 : data[0] % mark.size());
  std::vector<unsigned char> short_file(png.begin(), png.begin() + cut);
  if (image::read_mark(short_file.data(), short_file.size(), backup) != image::Mark::none) {
    return "a mark cut short is read";
  }
  return "";
}

}  // namespace fuzz

SKINALPHA_FUZZ_ENTRY(check_mark)
