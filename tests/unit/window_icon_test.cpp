/*
 * Tests the built-in 16×16 window icon. It checks that the icon's size is right and that every
 * call hands out the same pixel storage. It samples the icon's colours and alpha values. It also
 * compares the pixels byte for byte with the first bitmap in icons/icon.ico, using little-endian
 * readers over the raw file bytes.
 */
#include "context/config/window_icon.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace kol {
namespace {

// Resolved from this source's own path, three levels up, so the lookup does not depend on the
// working directory.
const std::filesystem::path icons_dir =
    std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "icons";

struct Rgb {
  int r, g, b;
};
constexpr Rgb amber{255, 193, 49};
constexpr Rgb cyan{36, 200, 219};

// Each channel may differ by up to 24, so anti-aliased shades still count as the colour.
bool near(const std::uint8_t* pixel, Rgb colour) {
  return std::abs(pixel[0] - colour.r) <= 24 && std::abs(pixel[1] - colour.g) <= 24 &&
         std::abs(pixel[2] - colour.b) <= 24;
}

std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  // The top byte is widened first because it would otherwise promote to int, and shifting a value
  // of 128 or more left by 24 would overflow.
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint16_t le16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

TEST(WindowIcon, IsSixteenSquareAndRefersToConstantPixels) {
  const WindowIcon first = default_window_icon();
  const WindowIcon second = default_window_icon();
  EXPECT_EQ(first.width, 16u);
  EXPECT_EQ(first.height, 16u);
  // 16 × 16 pixels × 4 RGBA bytes = 1024.
  EXPECT_EQ(first.rgba.size(), 1024u);
  // Equal data pointers show that the pixels come from one shared array and are not copied for
  // each call.
  EXPECT_EQ(first.rgba.data(), second.rgba.data());
  EXPECT_EQ(first.rgba.data(), window_icon_pixels().data());
}

TEST(WindowIcon, ShowsAmberAndCyanWithSoftEdgesOnTransparency) {
  const auto rgba = default_window_icon().rgba;
  int transparent = 0, soft = 0, opaque_amber = 0, opaque_cyan = 0;
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    const std::uint8_t alpha = rgba[i + 3];
    if (alpha == 0) ++transparent;
    if (alpha > 0 && alpha < 255) ++soft;
    if (alpha == 255 && near(&rgba[i], amber)) ++opaque_amber;
    if (alpha == 255 && near(&rgba[i], cyan)) ++opaque_cyan;
  }
  EXPECT_GT(transparent, 0);
  EXPECT_GT(soft, 0);
  EXPECT_GT(opaque_amber, 0);
  EXPECT_GT(opaque_cyan, 0);
  // The corners lie outside the emblem.
  EXPECT_EQ(rgba[3], 0);
  // Byte 3 is the top-left pixel's alpha and byte 1023 is the bottom-right's.
  EXPECT_EQ(rgba[1023], 0);
}

// The window icon must be the first image of the executable's icon group, to the byte, and
// transparent pixels keep their colour bytes on both sides.
TEST(WindowIcon, MatchesTheSixteenPixelBitmapOfTheIconFile) {
  std::ifstream file(icons_dir / "icon.ico", std::ios::binary);
  ASSERT_TRUE(file) << icons_dir / "icon.ico";
  const std::vector<std::uint8_t> ico{std::istreambuf_iterator<char>(file), {}};
  // A 6-byte header, then four 16-byte directory entries.
  ASSERT_GE(ico.size(), 6u + 4 * 16);
  ASSERT_EQ(le16(ico, 2), 1);  // icon, not cursor
  // Offset 4 holds the image count.
  ASSERT_EQ(le16(ico, 4), 4);

  // Directory order 16, 32, 128, 256 (stored as 0), all 32-bit; the last one PNG.
  const int sizes[] = {16, 32, 128, 0};
  for (int i = 0; i < 4; ++i) {
    const std::size_t entry = 6 + 16 * i;
    EXPECT_EQ(ico[entry], sizes[i]);
    EXPECT_EQ(ico[entry + 1], sizes[i]);
    EXPECT_EQ(le16(ico, entry + 6), 32);
  }
  // Byte 12 of the fourth entry holds that image's data offset.
  const std::size_t png_offset = le32(ico, 6 + 16 * 3 + 12);
  ASSERT_LT(png_offset + 4, ico.size());
  // Bytes 1 to 3 of the PNG signature.
  EXPECT_EQ(ico[png_offset + 1], 'P');
  EXPECT_EQ(ico[png_offset + 2], 'N');
  EXPECT_EQ(ico[png_offset + 3], 'G');

  // Data offset of the first entry.
  const std::size_t offset = le32(ico, 6 + 12);
  ASSERT_EQ(le32(ico, offset), 40u);      // BITMAPINFOHEADER
  ASSERT_EQ(le32(ico, offset + 4), 16u);  // width
  ASSERT_EQ(le32(ico, offset + 8), 32u);  // height of colour and mask together
  ASSERT_EQ(le16(ico, offset + 14), 32);  // bits per pixel
  // The 40-byte header is followed by 1024 colour bytes; the mask after them is not compared.
  ASSERT_GE(ico.size(), offset + 40 + 1024);

  const auto rgba = default_window_icon().rgba;
  const std::size_t pixels = offset + 40;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // For y = 0 this reads file row 15, at pixels + 960.
      const std::uint8_t* bgra = &ico[pixels + ((15 - y) * 16 + x) * 4];  // bottom-up rows
      const std::uint8_t* ours = &rgba[(y * 16 + x) * 4];
      // The file stores BGRA, so red and blue swap places.
      EXPECT_EQ(ours[0], bgra[2]) << x << "," << y;
      EXPECT_EQ(ours[1], bgra[1]) << x << "," << y;
      EXPECT_EQ(ours[2], bgra[0]) << x << "," << y;
      EXPECT_EQ(ours[3], bgra[3]) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace kol
