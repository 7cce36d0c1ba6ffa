/*
 * Turns a space-time picture, a grid of 32-bit values, into colours, either as raw RGBA bytes or
 * as a palette PNG that is built in memory and then handed on to be written. Both ways go through
 * palette_of and entry_of, so a value has the same colour in each. libpng delivers its output
 * through a callback that appends to a string, and its errors come back by a long jump that ends
 * as std::bad_alloc. With TESSELITE_NO_PNG defined, the RGBA form still works, while writing a
 * file fails with a message.
 */
#include "png/space_time_png.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "common/check.h"

#ifndef TESSELITE_NO_PNG
#include <png.h>

#include <csetjmp>
#include <new>
#endif

namespace tesselite {

std::string space_time_file_name(const PictureOrigin& origin_i, std::uint64_t set_i) {
  std::string name = computation_tree_file_name(origin_i, set_i);
  const std::string extension = ".dot";
  // The size test comes first, since the subtraction would wrap around for a name shorter than
  // ".dot". Together they ensure that the resize below cuts off the extension and nothing else.
  TM_ASSERT(name.size() > extension.size() &&
            name.compare(name.size() - extension.size(), extension.size(), extension) == 0);
  name.resize(name.size() - extension.size());
  return name + "-spacetime.png";
}

namespace {

struct Colour {
  std::uint8_t red, green, blue;
};
// Palette entries: the empty symbols, a head, the gap between tapes, then the others.
constexpr std::uint8_t BLANK__ENTRY = 0, HEAD__ENTRY = 1, GAP__ENTRY = 2, FIRST_SYMBOL__ENTRY = 3;
// Indexed by the entry constants above, so the order must match theirs, and FIRST_SYMBOL__ENTRY
// must equal the size of this array.
constexpr std::array<Colour, 3> FIXED__COLOURS = {
    {{255, 255, 255}, {220, 30, 30}, {160, 160, 160}}};
// Colours far apart, the first black: a machine's symbols in id order take them in turn.
constexpr std::array<Colour, 12> SYMBOL__COLOURS = {{{0, 0, 0},
                                                     {31, 119, 180},
                                                     {44, 160, 44},
                                                     {255, 127, 14},
                                                     {148, 103, 189},
                                                     {140, 86, 75},
                                                     {227, 119, 194},
                                                     {23, 190, 207},
                                                     {188, 189, 34},
                                                     {127, 127, 127},
                                                     {255, 187, 120},
                                                     {174, 199, 232}}};

// The diagram's palette: the fixed entries, then a colour for each symbol that is not empty,
// and each symbol's entry in `entry_o`.
std::vector<Colour> palette_of(const std::vector<std::uint8_t>& is_blank_i,
                               std::vector<std::uint8_t>& entry_o) {
  entry_o.assign(is_blank_i.size(), BLANK__ENTRY);
  std::size_t others = 0;
  for (std::size_t id = 0; id < is_blank_i.size(); ++id) {
    if (is_blank_i[id] == 0) {
      // Symbols beyond the twelfth that is not empty start over at the first colour, so entries
      // stay within 3 to 14. Flags {1, 0, 0} give the entries {0, 3, 4}.
      entry_o[id] = std::uint8_t(FIRST_SYMBOL__ENTRY + others++ % SYMBOL__COLOURS.size());
    }
  }
  std::vector<Colour> palette(FIXED__COLOURS.begin(), FIXED__COLOURS.end());
  // Takes no more symbol colours than are in use: 2 symbols make a palette of 5 entries, 20
  // symbols one of 15.
  palette.insert(
      palette.end(), SYMBOL__COLOURS.begin(),
      SYMBOL__COLOURS.begin() + std::ptrdiff_t(std::min(others, SYMBOL__COLOURS.size())));
  return palette;
}

// The two markers are tested before the lookup because they are not symbol ids. Any other value
// indexes `entry_i` unchecked, so it must be below the number of symbols.
std::uint8_t entry_of(std::uint32_t pixel_i, const std::vector<std::uint8_t>& entry_i) {
  return pixel_i == SpaceTime::HEAD  ? HEAD__ENTRY
         : pixel_i == SpaceTime::GAP ? GAP__ENTRY
                                     : entry_i[pixel_i];
}

}  // namespace

std::string space_time_rgba(const SpaceTime::Picture& picture_i,
                            const std::vector<std::uint8_t>& is_blank_i) {
  std::vector<std::uint8_t> entry;
  const std::vector<Colour> palette = palette_of(is_blank_i, entry);
  // Filling with 0xFF sets every fourth byte, the opacity, in advance; the loop writes the three
  // colour bytes and steps over it.
  std::string bytes(picture_i.pixels_.size() * 4, '\xFF');
  char* at = bytes.data();
  for (const std::uint32_t pixel : picture_i.pixels_) {
    const Colour& colour = palette[entry_of(pixel, entry)];
    at[0] = char(colour.red);
    at[1] = char(colour.green);
    at[2] = char(colour.blue);
    at += 4;
  }
  return bytes;
}

#ifdef TESSELITE_NO_PNG

std::string space_time_png(const SpaceTime::Picture&, const std::vector<std::uint8_t>&) {
  return {};
}

bool write_space_time(const std::string& folder_i, const PictureOrigin& origin_i,
                      std::uint64_t set_i, const SpaceTime::Picture&,
                      const std::vector<std::uint8_t>&, std::string& message_o) {
  message_o = "Can't write the PNG file " + folder_i + "/" + space_time_file_name(origin_i, set_i) +
              " : this build has no PNG library";
  // Leaves an error code that agrees with the message, for a caller that looks at errno.
  errno = ENOSYS;
  return false;
}

#else

namespace {

// Called by libpng for each piece of output; the pointer it gets back is the string registered
// with png_set_write_fn.
void append_bytes(png_structp png_i, png_bytep data_i, png_size_t length_i) {
  auto* bytes = static_cast<std::string*>(png_get_io_ptr(png_i));
  bytes->append(reinterpret_cast<const char*>(data_i), length_i);
}

// A string needs no flushing, but a null pointer in its place would make libpng use its default,
// which treats the output pointer as a FILE.
void flush_nothing(png_structp) {}

// libpng reports a failure by a jump back to the caller's setjmp.
[[noreturn]] void fail(png_structp png_i, png_const_charp) {
  png_longjmp(png_i, 1);
}

}  // namespace

std::string space_time_png(const SpaceTime::Picture& picture_i,
                           const std::vector<std::uint8_t>& is_blank_i) {
  // PNG does not allow a width or height of zero.
  TM_ASSERT(picture_i.width_ > 0 && picture_i.height_ > 0);
  std::vector<std::uint8_t> entry;
  std::vector<png_color> palette;
  for (const Colour& colour : palette_of(is_blank_i, entry)) {
    palette.push_back({colour.red, colour.green, colour.blue});
  }

  // The containers are constructed before setjmp, because a jump back must not pass over a
  // constructor or destructor.
  std::string bytes;
  std::vector<png_byte> row(picture_i.width_);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, nullptr);
  if (png == nullptr) throw std::bad_alloc();
  png_infop info = png_create_info_struct(png);
  // setjmp returns 0 when it is set up and 1 when fail() jumps back, so this branch serves both a
  // missing info struct and any later libpng error.
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    // Only memory runs out when the picture is made in memory.
    png_destroy_write_struct(&png, info == nullptr ? nullptr : &info);
    throw std::bad_alloc();
  }
  png_set_write_fn(png, &bytes, append_bytes, flush_nothing);
  // At 8 bits a pixel, a palette image takes one byte for each pixel, so `row` can hold the
  // entries without packing.
  png_set_IHDR(png, info, png_uint_32(picture_i.width_), png_uint_32(picture_i.height_), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The palette must be set before png_write_info, which writes it ahead of the image data.
  png_set_PLTE(png, info, palette.data(), int(palette.size()));
  png_write_info(png, info);
  // The pixels lie row after row without padding, so one pointer runs through the whole picture.
  const std::uint32_t* pixel = picture_i.pixels_.data();
  for (std::size_t y = 0; y < picture_i.height_; ++y) {
    for (std::size_t x = 0; x < picture_i.width_; ++x, ++pixel) {
      row[x] = entry_of(*pixel, entry);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

bool write_space_time(const std::string& folder_i, const PictureOrigin& origin_i,
                      std::uint64_t set_i, const SpaceTime::Picture& picture_i,
                      const std::vector<std::uint8_t>& is_blank_i, std::string& message_o) {
  // The picture is encoded before write_picture_file is entered, so running out of memory there
  // leaves the file untouched.
  return write_picture_file(folder_i, space_time_file_name(origin_i, set_i),
                            space_time_png(picture_i, is_blank_i), "PNG", message_o);
}

#endif

}  // namespace tesselite
