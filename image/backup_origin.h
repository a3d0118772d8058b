// Whether the skin image is a picture this tool made from the backup beside
// it, or one the user put in its place since: only then is the backup stale,
// and only then does the image hold a picture that exists nowhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/image_codec.h"
#include "platform/files.h"

namespace image {

// Names a file's exact bytes: its length and two checksums of them.
struct Fingerprint {
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::uint32_t adler = 1;
  bool operator==(const Fingerprint& other) const {
    return size == other.size && crc == other.crc && adler == other.adler;
  }
  bool operator!=(const Fingerprint& other) const { return !(*this == other); }
};

// Reads the file at `path` in blocks, so a file of any length costs little
// memory. Outcomes as Files::read_chunks.
platform::ReadOutcome fingerprint_file(platform::Files& files,
                                       const std::string& path,
                                       Fingerprint& out, std::string& error);

// The fingerprint of bytes held in memory, or of pieces written one after
// the other.
Fingerprint fingerprint_of(const unsigned char* data, std::size_t size);
// Of a view's bytes: a long file's pages are let go of block by block, so
// it never takes its length in memory; a short one's stay for the decoder.
Fingerprint fingerprint_of(platform::FileView& view);
Fingerprint fingerprint_of(const std::vector<platform::ByteSpan>& pieces);

// The chunk every PNG this tool writes carries: it names the bytes of the
// backup the picture was made from, and binds the file it sits in: `rest`
// is the fingerprint of every other byte of that file, in order.
std::vector<unsigned char> backup_mark(const Fingerprint& backup,
                                       const Fingerprint& rest);

// What the mark in a PNG says, beside `backup`:
//   this_output        names `backup`, and every other byte of the file is
//                      as the writer left it: this tool made the file from
//                      that backup, and the backup can make it again;
//   names_this_backup  names `backup`, but the file is not the one it was
//                      written into (carried over by an editor, or an
//                      earlier build's mark that bound nothing);
//   names_another      names other bytes;
//   none               no mark (any other program's file).
enum class Mark { none, names_another, names_this_backup, this_output };

Mark read_mark(const unsigned char* png, std::size_t size,
               const Fingerprint& backup);

// True when `image` shows the picture `backup` shows, as this tool writes it:
// the same size, every colour within what two decoders of one lossy file
// differ by, and one alpha everywhere or the backup's own.
bool same_picture(const DecodedImage& image, const DecodedImage& backup);

// `path` with a time stamp put in before `extension`, e.g.
// main.png.20261211-104530.bak for a path main.png.bak.
std::string dated_name(const std::string& path, const std::string& extension,
                       const platform::LocalTime& time);

}  // namespace image
