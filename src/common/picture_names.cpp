#include "common/picture_names.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace tesselite {

namespace {

// FNV-1a over 64 bits: short, spread well enough that two folders' hashes never meet in
// practice.
constexpr std::uint64_t FNV__OFFSET_BASIS = 0xcbf29ce484222325;
constexpr std::uint64_t FNV__PRIME = 0x100000001b3;

std::uint64_t hashed(std::string_view text_i, std::uint64_t hash_i = FNV__OFFSET_BASIS) {
  for (const char c : text_i) hash_i = (hash_i ^ static_cast<unsigned char>(c)) * FNV__PRIME;
  return hash_i;
}

// The path with its links resolved, or made absolute when it cannot be (it is gone).
std::string resolved(const std::filesystem::path& path_i) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::canonical(path_i, error);
  if (!error) return canonical.string();
  return std::filesystem::absolute(path_i, error).lexically_normal().string();
}

}  // namespace

std::string picture_stem(const std::string& metafile_i) {
  const std::filesystem::path metafile(metafile_i);
  std::error_code error;
  const std::string working = std::filesystem::current_path(error).string();
  // A NUL parts the two paths, as no path holds one.
  const std::uint64_t hash =
      hashed(working, hashed(std::string_view("\0", 1), hashed(resolved(metafile))));
  static constexpr char HEX__DIGITS[] = "0123456789abcdef";
  std::string stem = metafile.filename().string() + "-";
  for (int shift = 60; shift >= 0; shift -= 4) stem += HEX__DIGITS[(hash >> shift) & 0xf];
  return stem;
}

bool is_picture_name(std::string_view name_i, std::string_view stem_i) {
  const auto skip_digits = [&name_i] {
    const std::size_t digits = std::min(name_i.find_first_not_of("0123456789"), name_i.size());
    name_i.remove_prefix(digits);
    return digits > 0;
  };
  if (!name_i.starts_with(stem_i) || !name_i.substr(stem_i.size()).starts_with("-row")) {
    return false;
  }
  name_i.remove_prefix(stem_i.size() + 4);
  if (!skip_digits()) return false;
  if (name_i == "-states.dot") return true;
  if (!name_i.starts_with("-set")) return false;
  name_i.remove_prefix(4);
  return skip_digits() && (name_i == ".dot" || name_i == "-spacetime.png");
}

}  // namespace tesselite
