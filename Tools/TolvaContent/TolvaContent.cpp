// Makes Tolva's asset file at build time: sprites and the background drawn
// here, the five sounds synthesised here, and the objects, scripts and room
// that bind the compiled routines. Usage: tolva_content <output file>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Tools/AssetWriter/AssetWriter.h"

using namespace AssetWriter;

namespace {

// --- Pixels

struct SImage {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> rgba;  // 0xAABBGGRR
  // Pixels start at 0, fully transparent, so whatever a drawing function skips stays clear.
  SImage(int32_t w, int32_t h) : width(w), height(h), rgba(size_t(w) * size_t(h), 0) {}
  // Row by row from the top, with no bounds check: x and y must lie inside the image.
  uint32_t& At(int32_t x, int32_t y) { return rgba[size_t(y) * size_t(width) + size_t(x)]; }
};

// Clamps each channel to 0..255 before packing, so a caller may overshoot, as the highlight in
// Marble does. Without the clamp the excess bits would spill into the next channel.
uint32_t Pack(double r, double g, double b, double a) {
  auto c = [](double v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : std::lround(v)); };
  return c(r) | c(g) << 8 | c(b) << 16 | c(a) << 24;
}

// h is in degrees and not negative, s and v run from 0 to 1, and the results from 0 to 255. c is
// the strongest channel's share, x the middle one's, and m lifts all three to reach v. Hue 120, s
// 0.8, v 1 gives c 0.8, x 0 and m 0.2, so the colour is (51, 255, 51).
void HsvToRgb(double h, double s, double v, double* r, double* g, double* b) {
  double c = v * s, hp = std::fmod(h / 60.0, 6.0), x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1)), m = v - c;
  double rr = 0, gg = 0, bb = 0;
  if (hp < 1) rr = c, gg = x;
  else if (hp < 2) rr = x, gg = c;
  else if (hp < 3) gg = c, bb = x;
  else if (hp < 4) gg = x, bb = c;
  else if (hp < 5) rr = x, bb = c;
  else rr = c, bb = x;
  *r = (rr + m) * 255, *g = (gg + m) * 255, *b = (bb + m) * 255;
}

// A shaded disc lit from the upper left, with a soft edge.
SImage Marble(double hue, double saturation) {
  SImage img(64, 64);
  double r0, g0, b0;
  HsvToRgb(hue, saturation, 1.0, &r0, &g0, &b0);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // Measures from pixel centres in units of a 31-pixel radius. The outermost pixels are 31.5 /
      // 31 away or more, so a one-pixel margin stays clear.
      double dx = (x + 0.5 - 32) / 31, dy = (y + 0.5 - 32) / 31, d = std::sqrt(dx * dx + dy * dy);
      if (d > 1.0) continue;
      // The height of a unit sphere at this pixel, which makes (dx, dy, z) the surface normal used
      // in the two lighting sums below.
      double z = std::sqrt(1 - d * d);
      // The 0.15 is a floor that keeps the side turned from the light from going black.
      double light = std::max(0.0, (-0.45 * dx - 0.55 * dy + 0.7 * z)) * 0.85 + 0.15;
      // The 24th power narrows the highlight to a small spot; it is added equally to the three
      // channels, so it looks white on a marble of any hue.
      double spec = std::pow(std::max(0.0, -0.35 * dx - 0.45 * dy + 0.82 * z), 24) * 255;
      // Fades from opaque to clear over the last 1/31 of the radius, which is one pixel.
      double alpha = std::min(1.0, (1.0 - d) * 31) * 255;
      img.At(x, y) = Pack(r0 * light + spec, g0 * light + spec, b0 * light + spec, alpha);
    }
  return img;
}

// A 5 x 7 bitmap font of the letters the pictures use.
const char* Glyph(char c) {
  // Seven rows of five cells run together, '#' marking ink, so Text finds a cell at row * 5 + col:
  // the middle one, row 3 and column 2, is index 17. A character not listed draws nothing but
  // still takes up its width.
  switch (c) {
    case 'A': return " ### #   ##   #######   ##   ##   #";
    case 'E': return "######    #    #### #    #    #####";
    case 'L': return "#    #    #    #    #    #    #####";
    case 'N': return "#   ###  ## # ##  ###   ##   ##   #";
    case 'O': return " ### #   ##   ##   ##   ##   # ### ";
    case 'R': return "#### #   ##   ##### # #  #  # #   #";
    case 'S': return " #####    #     ###     #    #### ";
    case 'T': return "#####  #    #    #    #    #    #  ";
    case 'V': return "#   ##   ##   ##   ##   # # #   #  ";
    case 'X': return "#   ##   # # #   #   # # #   ##   #";
    case 'Y': return "#   ##   # # #   #    #    #    # ";
    default: return "                                   ";
  }
}

void Text(SImage* img, const char* text, int32_t cx, int32_t top, int32_t scale, uint32_t colour) {
  int32_t n = int32_t(std::strlen(text));
  // A letter takes five columns plus one of spacing, and the spacing after the last is taken off.
  // RETRY at scale 4 is 5 * 24 - 4 = 116 pixels wide, so centred on 93 it starts at 35.
  int32_t width = n * 6 * scale - scale;
  int32_t left = cx - width / 2;
  for (int32_t k = 0; k < n; ++k) {
    const char* g = Glyph(text[k]);
    for (int32_t row = 0; row < 7; ++row)
      for (int32_t col = 0; col < 5; ++col) {
        if (g[row * 5 + col] != '#') continue;
        for (int32_t sy = 0; sy < scale; ++sy)
          for (int32_t sx = 0; sx < scale; ++sx) {
            int32_t x = left + (k * 6 + col) * scale + sx, y = top + row * scale + sy;
            if (x >= 0 && y >= 0 && x < img->width && y < img->height) img->At(x, y) = colour;
          }
      }
  }
}

// A rounded panel filling [x0, x1] x [y0, y1] with a vertical gradient.
void Panel(SImage* img, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t radius, uint32_t top,
           uint32_t bottom, uint32_t border) {
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x) {
      // (cx, cy) is the nearest point of the rectangle inset by radius, so the distance test below
      // cuts only the corners. With radius 18 on a button, (0, 0) is 25.5 from (18, 18) and is
      // skipped, while (0, 38) is exactly 18 from (18, 38) and is kept.
      int32_t cx = x < x0 + radius ? x0 + radius : x > x1 - radius ? x1 - radius : x;
      int32_t cy = y < y0 + radius ? y0 + radius : y > y1 - radius ? y1 - radius : y;
      double d = std::hypot(double(x - cx), double(y - cy));
      if (d > radius) continue;
      // Runs from 0 on the top row to 1 on the bottom one; a panel one row high divides by 1
      // instead of 0.
      double t = double(y - y0) / double(y1 - y0 > 0 ? y1 - y0 : 1);
      auto mix = [&](int shift) {
        return double((top >> shift) & 0xFF) * (1 - t) + double((bottom >> shift) & 0xFF) * t;
      };
      // Alpha is forced to 255, so the top and bottom colours may leave that byte at 0. The border
      // is stored as given and has to bring its own alpha.
      uint32_t c = Pack(mix(0), mix(8), mix(16), 255);
      bool edge = d > radius - 3 || x < x0 + 3 || x > x1 - 3 || y < y0 + 3 || y > y1 - 3;
      img->At(x, y) = edge ? border : c;
    }
}

SImage Button(const char* label) {
  SImage img(186, 76);
  // Panel includes its far corner, hence 185 and 75 for an image of 186 x 76.
  Panel(&img, 0, 0, 185, 75, 18, 0x00F0C040, 0x00B07010, 0xFF402000);
  Text(&img, label, 93, 24, 4, 0xFF402000);
  return img;
}

SImage Title() {
  SImage img(450, 500);
  Panel(&img, 15, 4, 431, 475, 40, 0x00603010, 0x00200808, 0xFFE0C080);
  Text(&img, "TOLVA", 223, 60, 12, 0xFF60D0FF);
  const double hues[6] = {0, 40, 120, 200, 280, 320};
  for (int k = 0; k < 6; ++k) {
    SImage m = Marble(hues[k], 0.8);
    // The marbles are 64 wide but step by 62, so neighbours share two columns. Copying only pixels
    // with some alpha keeps one marble's clear margin from wiping out its neighbour or the panel.
    int32_t ox = 40 + k * 62, oy = 300;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        if (m.At(x, y) >> 24) img.At(ox + x, oy + y) = m.At(x, y) | 0xFF000000u;
  }
  return img;
}

SImage Background() {
  SImage img(1024, 768);
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) {
      double t = double(y) / 767.0;
      // One lighter pixel in each 32 x 32 square. Both sides of the image are multiples of 32, so
      // the dots keep their spacing where copies meet.
      bool dot = x % 32 == 16 && y % 32 == 16;
      img.At(x, y) = dot ? Pack(60, 70, 140, 255) : Pack(8, 10 + 14 * t, 40 + 50 * t, 255);
    }
  return img;
}

// Solid where a pixel is not fully transparent.
std::vector<uint8_t> Solid(const SImage& img) {
  // One byte a pixel, 1 or 0, in the image's own order. A marble's soft rim counts as solid down
  // to an alpha of 1.
  std::vector<uint8_t> s(img.rgba.size());
  for (size_t i = 0; i < s.size(); ++i) s[i] = (img.rgba[i] >> 24) != 0;
  return s;
}

// Copies the w x h cut at (sx, sy) of img to (px, py) of the page, alpha included, replacing what
// was there. Neither rectangle is clipped, so both must lie wholly inside their images.
void Blit(SImage* page, const SImage& img, int32_t px, int32_t py, int32_t sx, int32_t sy, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) page->At(px + x, py + y) = img.rgba[size_t(sy + y) * size_t(img.width) + size_t(sx + x)];
}

// libpng hands over the encoded bytes in pieces; the io pointer is the vector that EncodePng gave
// to png_set_write_fn.
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// The bytes are already in memory, so there is nothing to do, but a function is still passed:
// given null, libpng falls back on its own flush, which takes the io pointer for a FILE.
void PngFlush(png_structp) {}

bool EncodePng(const SImage& img, std::vector<uint8_t>* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this setjmp, which then returns non-zero, so one
  // cleanup serves both a missing info struct and a failed write.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, out, PngWrite, PngFlush);
  png_set_IHDR(png, info, uint32_t(img.width), uint32_t(img.height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  std::vector<uint8_t> row(size_t(img.width) * 4);
  for (int32_t y = 0; y < img.height; ++y) {
    for (int32_t x = 0; x < img.width; ++x) {
      uint32_t p = img.rgba[size_t(y) * size_t(img.width) + size_t(x)];
      // Taking the lowest byte first gives R, G, B, A, the order PNG stores, whatever the
      // machine's byte order.
      for (int k = 0; k < 4; ++k) row[size_t(x) * 4 + size_t(k)] = uint8_t(p >> (8 * k));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// --- Sounds: 16-bit mono PCM at 44,100 Hz

constexpr int32_t kRate = 44100;

// A xorshift generator: a seed gives the same sequence each time, so the sounds do not change from
// build to build. The state must never be 0, as shifts and xors would leave it there.
struct SNoise {
  uint32_t state = 0x12345678u;
  double Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Dividing by 2^31 maps the 32-bit state to the range -1 to just under 1.
    return double(state) / 2147483648.0 - 1.0;
  }
};

// Puts a 44-byte header before the samples. Numbers are pushed a byte at a time, lowest first, as
// WAV needs on any machine.
std::vector<uint8_t> Wav(const std::vector<double>& samples) {
  std::vector<uint8_t> f;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    f.push_back(uint8_t(v));
    f.push_back(uint8_t(v >> 8));
  };
  uint32_t data = uint32_t(samples.size() * 2);
  f.insert(f.end(), {'R', 'I', 'F', 'F'});
  // Counts the bytes that follow this field: 36 of header plus the data. The 6264 samples of blip
  // make 12528 bytes of data, so 12564 here.
  u32(36 + data);
  f.insert(f.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  // The format block: its size, PCM, one channel, the rate, bytes a second, bytes a sample frame
  // and bits a sample. The two byte counts follow from 16-bit mono and must change with it.
  u32(16);
  u16(1);
  u16(1);
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  f.insert(f.end(), {'d', 'a', 't', 'a'});
  u32(data);
  for (double s : samples) {
    // Explosion's mix can pass 1, and an unclamped value could wrap round to the opposite sign.
    // Scaling by 32767 keeps both ends within int16_t.
    double c = s < -1 ? -1 : s > 1 ? 1 : s;
    u16(uint16_t(int16_t(std::lround(c * 32767))));
  }
  return f;
}

// Noise through a one-pole low-pass under a decaying envelope, with a rumble below it.
std::vector<double> Explosion(int32_t n, double cutoff, double decay, double rumbleHz, uint32_t seed) {
  std::vector<double> s(static_cast<size_t>(n), 0.0);
  SNoise noise;
  noise.state = seed;
  // The share of the gap to the new noise value that the filter closes at each sample: about 0.12
  // for a cutoff of 900 Hz. A higher cutoff brings it nearer 1 and lets more hiss through.
  double low = 0, a = 1 - std::exp(-2 * M_PI * cutoff / kRate);
  for (int32_t i = 0; i < n; ++i) {
    double t = double(i) / kRate;
    low += a * (noise.Next() - low);
    // The second factor is a fade-in of 5 ms, about 220 samples, so the sound does not begin with
    // a click.
    double env = std::exp(-t * decay) * std::min(1.0, t * 200);
    // The phase goes as t - 0.3 * t * t, so the pitch falls as 1 - 0.6 * t: a 45 Hz rumble is down
    // to 18 Hz after one second.
    double rumble = std::sin(2 * M_PI * rumbleHz * t * (1 - 0.3 * t)) * 0.5;
    s[size_t(i)] = (low * 1.6 + rumble) * env * 0.8;
  }
  // Ends on exact silence, whatever the envelope has left. This needs n to be at least 1.
  s.back() = 0;
  return s;
}

std::vector<double> Hum(int32_t n) {
  std::vector<double> s(static_cast<size_t>(n), 0.0);
  for (int32_t i = 0; i < n; ++i) {
    double t = double(i) / kRate;
    double v = 0;
    // Five harmonics of 110 Hz, each weaker in proportion to its number.
    for (int h = 1; h <= 5; ++h) v += std::sin(2 * M_PI * 110 * h * t) / h;
    // A slow swell, three times a second, between 0.7 and 1.0 of the level.
    s[size_t(i)] = v * 0.25 * (0.85 + 0.15 * std::sin(2 * M_PI * 3 * t));
  }
  return s;
}

std::vector<double> Blip(int32_t n) {
  std::vector<double> s(static_cast<size_t>(n), 0.0);
  double phase = 0;
  for (int32_t i = 0; i < n; ++i) {
    double t = double(i) / kRate, f = 880 + 440 * t / (double(n) / kRate);
    // The pitch climbs from 880 towards 1320 Hz. The phase is summed step by step because sin(2 *
    // pi * f * t) with a changing f would sweep twice as far, to 1760 Hz.
    phase += 2 * M_PI * f / kRate;
    s[size_t(i)] = std::sin(phase) * std::exp(-t * 18) * 0.7;
  }
  return s;
}

std::vector<double> Bounce(int32_t n) {
  std::vector<double> s(static_cast<size_t>(n), 0.0);
  double phase = 0;
  for (int32_t i = 0; i < n; ++i) {
    // Falls from 260 towards 140 Hz, with the phase summed as in Blip.
    double t = double(i) / kRate, f = 260 - 120 * t / (double(n) / kRate);
    phase += 2 * M_PI * f / kRate;
    s[size_t(i)] = std::sin(phase) * std::exp(-t * 30) * 0.9;
  }
  return s;
}

// --- The file

SObjectEvent Ev(uint32_t type, uint32_t subtype, int32_t code) {
  SObjectEvent e;
  e.type = type;
  e.subtype = subtype;
  SAction a;
  a.codeIndex = code;
  e.actions.push_back(a);
  return e;
}

SObjectEntry Obj(const char* name, int32_t sprite, int32_t depth, bool persistent, std::vector<SObjectEvent> events) {
  SObjectEntry o;
  o.name = name;
  // An object without a sprite passes -1, which becomes 0xFFFFFFFF in this unsigned word.
  o.spriteWord = uint32_t(sprite);
  o.depth = depth;
  o.persistent = persistent;
  o.parent = -100;
  o.mask = -1;
  o.events = std::move(events);
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tolva_content <output file>\n");
    return 2;
  }
  // The chunks gather in w and SaveFile comes last, so a failed texture encode returns before the
  // output file is touched.
  CWriter w;

  SGen8 h;
  h.fileName = "Tolva";
  h.configName = "Default";
  h.gameName = "Tolva";
  h.displayName = "TOLVA";
  h.versionNumbers[0] = 1;
  h.versionNumbers[1] = 0;
  h.versionNumbers[2] = 0;
  h.versionNumbers[3] = 1474;
  h.windowWidth = 1024;
  h.windowHeight = 768;
  // Full screen with the cursor shown; on a desktop of another shape the room keeps its shape, with bars.
  h.windowFlags = 0x01 | 0x10 | 0x20;
  // Equal to the id of the one instance placed in the room below; the two change together.
  h.lastInstanceId = 100000;
  h.roomOrder = {0};
  WriteGEN8(w, h);

  SOptions options;
  options.flags = 0x4 | 0x10;
  WriteOPTN(w, options);
  WriteEmptyList(w, "EXTN");

  // Sounds: names, files, volumes and exact sample counts.
  struct SSound {
    const char* name;
    float volume;
    int32_t samples;
  };
  const SSound sounds[5] = {{"largeexplosion_sound", 1.0f, 77885},
                            {"enemyHumm", 1.0f, 99625},
                            {"blip", 1.0f, 6264},
                            {"bounce", 0.39f, 5073},
                            {"tolvaplode", 1.0f, 106768}};
  std::vector<SSoundEntry> sond;
  for (int k = 0; k < 5; ++k) {
    SSoundEntry e;
    e.name = sounds[k].name;
    e.fileName = std::string(sounds[k].name) + ".wav";
    e.volume = sounds[k].volume;
    // Also the sound's place in the audo list near the end of main, so the Wav calls there must
    // keep the order of this table.
    e.audoIndex = k;
    sond.push_back(e);
  }
  WriteSOND(w, sond);
  WriteEmptyList(w, "AGRP");

  // Pictures and their places on the one texture page.
  SImage page(1024, 2048);
  std::vector<STPageEntry> tpag;
  std::vector<Label> tpagLabels;
  // Copies a cut of img to the page, records where it went and returns a label for the sprite or
  // background to refer to. tpag and tpagLabels grow together, so an entry and its label share an
  // index.
  auto place = [&](const SImage& img, int32_t px, int32_t py, int32_t sx, int32_t sy, int32_t cw, int32_t ch) {
    // Nothing checks for overlap on the page. The background takes rows 0 to 767, the marbles 768
    // to 895, the buttons 896 to 971 and the title 980 to 1451; the rows below are free.
    Blit(&page, img, px, py, sx, sy, cw, ch);
    STPageEntry e;
    e.x = int16_t(px), e.y = int16_t(py), e.width = int16_t(cw), e.height = int16_t(ch);
    // The start of the cut doubles as its offset within the full picture, so with the original
    // size stored as well, a trimmed picture can still be drawn in its right place.
    e.xOffset = int16_t(sx), e.yOffset = int16_t(sy), e.cropWidth = int16_t(cw), e.cropHeight = int16_t(ch);
    e.originalWidth = int16_t(img.width), e.originalHeight = int16_t(img.height), e.page = 0;
    tpag.push_back(e);
    tpagLabels.push_back(w.NewLabel());
    return tpagLabels.back();
  };

  // Sprite names in sorted text order: sprite0, sprite1, sprite10 ... sprite19, sprite2, sprite20, sprite3 ...
  std::vector<SSpriteEntryRecord> sprt;
  const int32_t numbers[21] = {0, 1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 2, 20, 3, 4, 5, 6, 7, 8, 9};
  for (int32_t k = 0; k < 21; ++k) {
    int32_t n = numbers[k];
    // sprite0 has no saturation and so is grey; the others step by 18 degrees of hue, from 0 for
    // sprite1 to 342 for sprite20.
    SImage m = n == 0 ? Marble(0, 0.0) : Marble(double(n - 1) * 360.0 / 20.0, 0.85);
    SSpriteEntryRecord e;
    e.name = "sprite" + std::to_string(n);
    e.transparent = e.preload = false;
    e.width = e.height = 64;
    e.left = 0, e.right = 63, e.top = 0, e.bottom = 63;
    e.bboxMode = n == 17 ? 1 : 0;
    e.precise = true;
    e.xOrigin = e.yOrigin = 32;
    // Sixteen to a row: k = 15 lands at (960, 768) and k = 16 starts the next row at (0, 832).
    e.frames.push_back(place(m, (k % 16) * 64, 768 + (k / 16) * 64, 0, 0, 64, 64));
    e.masks.push_back(Solid(m));
    sprt.push_back(e);
  }
  struct SPicture {
    const char* name;
    SImage img;
    int32_t ox, oy, left, right, top, bottom, px, py, cropX, cropY, cropW, cropH;
  };
  // After the 21 marbles these become sprites 21 to 24, the numbers the objects use, so their
  // order matters. The title's cut is its panel alone, 431 - 15 + 1 = 417 by 475 - 4 + 1 = 472,
  // which keeps its clear margin off the page.
  SPicture pictures[4] = {
      {"retry", Button("RETRY"), 93, 38, 0, 185, 0, 75, 0, 896, 0, 0, 186, 76},
      {"next", Button("NEXT"), 93, 38, 0, 185, 0, 75, 186, 896, 0, 0, 186, 76},
      {"title", Title(), 0, 0, 15, 431, 4, 475, 0, 980, 15, 4, 417, 472},
      {"start", Button("START"), 93, 38, 0, 185, 0, 75, 372, 896, 0, 0, 186, 76},
  };
  for (SPicture& p : pictures) {
    SSpriteEntryRecord e;
    e.name = p.name;
    e.transparent = e.preload = false;
    e.width = p.img.width, e.height = p.img.height;
    e.left = p.left, e.right = p.right, e.top = p.top, e.bottom = p.bottom;
    e.precise = false;
    e.xOrigin = p.ox, e.yOrigin = p.oy;
    e.frames.push_back(place(p.img, p.px, p.py, p.cropX, p.cropY, p.cropW, p.cropH));
    // Made from the whole picture, not the cut, so the mask matches the sprite's width and height.
    e.masks.push_back(Solid(p.img));
    sprt.push_back(e);
  }
  WriteSPRT(w, sprt);

  SBackgroundEntryRecord bg;
  bg.name = "background0";
  bg.preload = false;
  bg.entry = place(Background(), 0, 0, 0, 0, 1024, 768);
  WriteBGND(w, {bg});
  WriteEmptyList(w, "PATH");

  const char* scripts[6] = {"PlayerInput", "bounceAtWalls", "releaseAllMarbles", "spawnrandom", "scrollBackground",
                            "bounceOff"};
  std::vector<SScriptEntry> scpt;
  for (int32_t k = 0; k < 6; ++k) {
    SScriptEntry e;
    e.name = scripts[k];
    // The scripts take code indices 0 to 5, so the object events start at 6.
    e.codeIndex = k;
    scpt.push_back(e);
  }
  WriteSCPT(w, scpt);
  WriteEmptyList(w, "SHDR");
  WriteFONT(w, {});
  WriteEmptyList(w, "TMLN");

  // Code indices run from 6 to 50 without a gap, so an event put in the middle shifts those after
  // it. A sprite number is a place in sprt, not the number in its name: the enemy's 12 is sprite2.
  std::vector<SObjectEntry> objects = {
      Obj("player", 0, 0, false, {Ev(0, 0, 6), Ev(1, 0, 7), Ev(3, 0, 8), Ev(4, 2, 9), Ev(4, 1, 10)}),
      Obj("marble", 1, 0, false, {Ev(0, 0, 11), Ev(1, 0, 12), Ev(3, 0, 13), Ev(4, 1, 14), Ev(7, 0, 15)}),
      Obj("enemy", 12, 0, false, {Ev(0, 0, 16), Ev(1, 0, 17), Ev(3, 0, 18), Ev(4, 1, 19), Ev(8, 0, 20)}),
      Obj("marbleShadow", -1, 200, false, {Ev(8, 0, 21)}),
      Obj("enemyShadow", -1, 100, false, {Ev(0, 0, 22), Ev(1, 0, 23), Ev(3, 0, 24)}),
      Obj("retryButton", 21, 0, false,
          {Ev(0, 0, 25), Ev(3, 0, 26), Ev(6, 0, 27), Ev(8, 0, 28), Ev(9, 32, 29), Ev(9, 13, 30)}),
      Obj("nextLevelButton", 22, 0, false,
          {Ev(0, 0, 31), Ev(3, 0, 32), Ev(6, 0, 33), Ev(8, 0, 34), Ev(9, 32, 35), Ev(9, 13, 36)}),
      Obj("startButton", 24, 0, false,
          {Ev(0, 0, 37), Ev(3, 0, 38), Ev(6, 0, 39), Ev(8, 0, 40), Ev(9, 32, 41), Ev(9, 13, 42)}),
      Obj("gameController", -1, 0, true,
          {Ev(0, 0, 43), Ev(3, 0, 44), Ev(8, 0, 45), Ev(9, 112, 46), Ev(9, 81, 47), Ev(9, 27, 48)}),
      Obj("titleScreen", 23, 0, false, {Ev(0, 0, 49), Ev(6, 0, 50)}),
  };
  WriteOBJT(w, objects, h.version);

  SRoomEntry room;
  room.name = "room0";
  room.caption = "";
  room.width = 1024;
  room.height = 768;
  room.speed = 60;
  room.colour = 8388608;
  room.showColour = 1;
  // Fills eight slots of each kind, but only the first background is shown, and no view is.
  for (int k = 0; k < 8; ++k) {
    SRoomBackgroundRecord b;
    b.visible = k == 0;
    b.index = k == 0 ? 0 : -1;
    room.backgrounds.push_back(b);
    SRoomViewRecord v;
    v.visible = 0;
    v.width = v.portWidth = 1024;
    v.height = v.portHeight = 768;
    room.views.push_back(v);
  }
  SRoomInstanceRecord controller;
  controller.x = 32;
  controller.y = 0;
  // The place of gameController in objects, counting from 0, so reordering that list changes what
  // starts here. The room places nothing else; the other objects appear only if running code
  // creates them.
  controller.object = 8;
  controller.id = 100000;
  room.instances.push_back(controller);
  WriteROOM(w, {room});
  w.EmptyChunk("DAFL");
  // Has to follow the last call of place, or the pictures added later would be left out.
  WriteTPAG(w, tpag, tpagLabels);
  w.EmptyChunk("CODE");
  w.EmptyChunk("VARI");
  w.EmptyChunk("FUNC");
  w.WriteSTRG();

  STexturePage tex;
  // The page is encoded only now, when the marbles, pictures and background have all been copied
  // in.
  if (!EncodePng(page, &tex.image)) {
    std::fprintf(stderr, "tolva_content: the texture page could not be encoded\n");
    return 1;
  }
  WriteTXTR(w, {tex});

  // The two explosions take different seeds, both non-zero as SNoise needs, so their noise differs
  // as well as their filtering. Lengths come from the sounds table, which keeps the two in step.
  std::vector<std::vector<uint8_t>> audo = {
      Wav(Explosion(sounds[0].samples, 900, 2.6, 45, 0x2468ACE1u)), Wav(Hum(sounds[1].samples)),
      Wav(Blip(sounds[2].samples)), Wav(Bounce(sounds[3].samples)),
      Wav(Explosion(sounds[4].samples, 1800, 2.0, 70, 0x13579BDFu))};
  WriteAUDO(w, audo);

  if (!SaveFile(argv[1], w.Finish())) {
    std::fprintf(stderr, "tolva_content: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
