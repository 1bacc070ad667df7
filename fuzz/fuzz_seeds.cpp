// Writes the starting corpus of every fuzz target but the asset file's (which
// has form_seeds): small, sound inputs made by the engine's own writers where
// it has them, and by hand after the formats where it has none. One folder
// per target under the folder given.
#include <sys/stat.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// After the C headers it needs but does not include itself.
#include <jpeglib.h>

#include "Animation/SkeletonFixture.h"
#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Graphics_API/Graphics_Image.h"
#include "Files/Networking/Network_Socket.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/Function/Function_DS.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SaveWorld.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Set by main before the first seed function runs, since the target folders are made below it.
std::string g_root;
// Starts true and is cleared by a failure, never set again, so one failed file is enough to make
// the exit status 1.
bool g_ok = true;

// Builds a seed byte by byte, low byte first whatever the host's order. The writers return the
// object itself, so a whole record can be chained and its bytes taken from b at the end.
struct W {
  Bytes b;
  W& U8(uint32_t v) {
    // Keeps the low 8 bits, which lets U16 and U32 pass their value on unmasked: U16(0x1234)
    // appends 34 12.
    b.push_back(uint8_t(v));
    return *this;
  }
  W& U16(uint32_t v) { return U8(v).U8(v >> 8); }
  W& U32(uint32_t v) { return U16(v).U16(v >> 16); }
  W& F(float f) {
    uint32_t w;
    // Copies the bit pattern instead of converting the number: 0.5f becomes 0x3F000000 and is
    // written 00 00 00 3F.
    std::memcpy(&w, &f, 4);
    return U32(w);
  }
  W& D(double d) {
    uint64_t w;
    std::memcpy(&w, &d, 8);
    return U32(uint32_t(w)).U32(uint32_t(w >> 32));
  }
  W& Text(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  W& Put(const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

void Save(const std::string& target, const std::string& name, const Bytes& bytes) {
  std::string folder = g_root + "/" + target;
  // The result is ignored because the folder usually exists from an earlier seed of the same
  // target. If it could not be made, the fopen below fails and clears g_ok.
  mkdir(folder.c_str(), 0755);
  FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) g_ok = false;
  if (f) std::fclose(f);
}
void Save(const std::string& target, const std::string& name, const std::string& text) {
  // Copies by length, so zero bytes inside the text survive and no terminator is added.
  Save(target, name, Bytes(text.begin(), text.end()));
}

// --- serialised values

void ValueSeeds() {
  // A value is a 32-bit kind followed by its data: 0 is a real with 8 bytes, 1 a text ended by a
  // zero byte, 5 undefined with no data.
  Save("Value_Serialise", "real", W().U32(0).D(1.5).b);
  Save("Value_Serialise", "text", W().U32(1).Text("ab").U8(0).b);
  Save("Value_Serialise", "null_text", W().U32(1).U8(4).U8(0).b);
  Save("Value_Serialise", "undefined", W().U32(5).b);
  W nested;
  // Kind 2 is followed by a row count, and each row by its length. Here there are two rows: the
  // first holds the real 1, the second holds "x" and another array, which has one row of length 0.
  nested.U32(2).U32(2).U32(1).U32(0).D(1).U32(2).U32(1).Text("x").U8(0).U32(2).U32(1).U32(0);
  Save("Value_Serialise", "array", nested.b);
  Save("Value_Serialise", "several", W().U32(0).D(-2).U32(1).Text("hi").U8(0).U32(4).U32(0).D(3).b);
}

// --- container text forms (first byte: kind, top bit legacy)

std::string Written(const char* kind, const std::function<void(double)>& fill, double w = 0, double h = 0) {
  std::string k = kind;
  // Only the grid needs a size to be created, so w and h are unused for the other kinds.
  double id = k == "ds_grid" ? fuzz::CallReal("ds_grid_create", {w, h}) : fuzz::CallReal((k + "_create").c_str(), {});
  fill(id);
  ScriptValue text = fuzz::Call((k + "_write").c_str(), {id});
  // The text is copied before Value_Free, which releases the value it belongs to. A result that is
  // not a string gives an empty text, and the seed is then just its kind byte.
  std::string out = text.Kind() == VALUE_STRING && text.str ? text.str : "";
  Value_Free(&text);
  fuzz::Run((k + "_destroy").c_str(), {id});
  return out;
}

void DsSeeds() {
  // Puts the kind byte in front of the text. The 0x82 used below is 0x80 | 2, a list with the
  // legacy bit set, though its text comes from the same ds_list_write as the plain list's.
  auto seed = [](int kind, const char* name, const std::string& text) {
    Save("DS_Text", name, std::string(1, char(kind)) + text);
  };
  seed(0, "stack", Written("ds_stack", [](double id) { fuzz::Run("ds_stack_push", {id, 1.0, "two", 3.0}); }));
  // One entry is taken out again, so the queue is written after its front has moved and holds just
  // 2.0.
  seed(1, "queue", Written("ds_queue", [](double id) {
         fuzz::Run("ds_queue_enqueue", {id, "a", 2.0});
         fuzz::Run("ds_queue_dequeue", {id});
       }));
  seed(2, "list", Written("ds_list", [](double id) { fuzz::Run("ds_list_add", {id, 1.0, "two", 3.5}); }));
  seed(3, "map", Written("ds_map", [](double id) {
         fuzz::Run("ds_map_add", {id, "key", "value"});
         fuzz::Run("ds_map_add", {id, 1.0, 2.0});
       }));
  seed(4, "priority", Written("ds_priority", [](double id) {
         fuzz::Run("ds_priority_add", {id, "low", 1.0});
         fuzz::Run("ds_priority_add", {id, 7.0, 9.0});
       }));
  seed(5, "grid", Written("ds_grid", [](double id) { fuzz::Run("ds_grid_set", {id, 1.0, 1.0, "cell"}); }, 3, 2));
  seed(0x82, "list_legacy", Written("ds_list", [](double id) { fuzz::Run("ds_list_add", {id, 4.0}); }));
}

// --- JSON and ini

void TextSeeds() {
  Save("Json", "object", R"({"a": 1, "b": [true, false, null, "x\u00e9"], "c": {"d": -2.5e3}})");
  Save("Json", "array", "[1, [2, [3]], {\"k\": []}]");
  Save("Json", "scalar", "\"text\"");
  Save("Ini", "plain", "section key\n[section]\nkey=value\nother = \"quoted ; not a comment\"\n; comment\n[empty]\n");
  // Collects irregular lines: text before the first section, a section and key that occur twice, a
  // line without "=", one without a key, and a header without its closing bracket.
  Save("Ini", "odd", "a b\n[a]\nb=1\n[a]\nb=2\nc\n=nokey\n[unclosed\n");
}

// --- images

Bytes Png(int w, int h) {
  std::vector<uint8_t> pixels(size_t(w * h * 4));
  // The product wraps at 256, so byte 7 is 259 - 256 = 3. This gives varied pixels and alpha that
  // are the same on every run.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37);
  uint32_t size = 0;
  uint8_t* png = PNG_EncodeToMemory(pixels.data(), w, h, &size);
  Bytes out(png, png + size);
  MEM_FREE(png);
  return out;
}

Bytes Jpeg(int w, int h) {
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  // The error handler must be in place before jpeg_create_compress, which already reports problems
  // through it.
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  // With a null buffer and size 0 the library allocates the memory itself. mem and size are final
  // only after jpeg_finish_compress, and jpeg_destroy_compress does not release the buffer, hence
  // the separate free.
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set first. The quality comes after, or the
  // defaults would replace it.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 50, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(w * 3));
  for (int y = 0; y < h; ++y) {
    for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i * 11 + y * 5);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  Bytes out(mem, mem + size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

// A 2 x 2 two-colour GIF whose LZW data clears the table before every code,
// so the codes stay 3 bits wide.
Bytes Gif() {
  W g;
  // 0x80 announces a global colour table with size bits 0, which means 2 entries and so the six
  // bytes that follow.
  g.Text("GIF89a").U16(2).U16(2).U8(0x80).U8(0).U8(0);
  g.U8(255).U8(0).U8(0).U8(0).U8(0).U8(255);  // red, blue
  g.U8(0x21).U8(0xF9).U8(4).U8(1).U16(0).U8(1).U8(0);  // colour 1 transparent
  g.U8(0x2C).U16(0).U16(0).U16(2).U16(2).U8(0);
  g.U8(2);  // minimum code size
  // Codes (3 bits, least significant first): 4 0 4 1 4 1 4 0 5.
  const int codes[] = {4, 0, 4, 1, 4, 1, 4, 0, 5};
  // With a minimum code size of 2, code 4 clears the table, 5 ends the data, and 0 and 1 are
  // colours, giving the pixels 0 1 1 0. The nine codes take 27 bits: three full bytes from the
  // loop and 3 bits left over, which are flushed after it.
  Bytes data;
  uint32_t acc = 0;
  int bits = 0;
  for (int code : codes) {
    acc |= uint32_t(code) << bits;
    bits += 3;
    while (bits >= 8) {
      data.push_back(uint8_t(acc));
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits) data.push_back(uint8_t(acc));
  // The data is one sub-block with its length in front, closed by an empty sub-block. 0x3B ends
  // the file.
  g.U8(uint32_t(data.size())).Put(data).U8(0).U8(0x3B);
  return g.b;
}

Bytes Bmp(int bits) {
  const int w = 3, h = 2;
  // Rows are padded to whole 32-bit words. Three pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // words or 12 bytes; at 4 bits they are 12 bits and take one word.
  int stride = ((w * bits + 31) / 32) * 4;
  int palette = bits <= 8 ? (1 << bits) * 4 : 0;
  W b;
  // 54 is the 14-byte file header plus the 40-byte info header; the pixels start after these and
  // the palette.
  b.Text("BM").U32(uint32_t(54 + palette + stride * h)).U32(0).U32(uint32_t(54 + palette));
  b.U32(40).U32(w).U32(h).U16(1).U16(uint32_t(bits)).U32(0).U32(uint32_t(stride * h)).U32(0).U32(0).U32(0).U32(0);
  // The sums wrap to a byte: entry 7 gets 280 - 256 = 24 and 255 - 280 + 256 = 231.
  for (int i = 0; i < palette / 4; ++i) b.U8(uint32_t(i * 40)).U8(uint32_t(255 - i * 40)).U8(128).U8(0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < stride; ++x) b.U8(uint32_t(x * 3 + y));
  return b.b;
}

Bytes Tga(bool rle) {
  W t;
  // Type 10 is run-length coded true colour, 2 the plain form. The descriptor 0x28 stands for 8
  // alpha bits and rows from the top down.
  t.U8(0).U8(0).U8(rle ? 10 : 2).U16(0).U16(0).U8(0).U16(0).U16(0).U16(3).U16(2).U8(32).U8(0x28);
  if (rle) {
    // The top bit marks a run and the low seven bits hold the count less one, so 0x82 repeats one
    // pixel 3 times. With the 3 literal pixels below, that fills the 3 x 2 image.
    t.U8(0x82).U8(1).U8(2).U8(3).U8(255);  // a run of three
    t.U8(0x02).U32(0xFF0000FF).U32(0xFF00FF00).U32(0xFFFF0000);  // three as they are
  } else {
    for (int i = 0; i < 6; ++i) t.U32(0xFF000000u | uint32_t(i * 0x203040));
  }
  return t.b;
}

Bytes Dds(bool dxt) {
  W d;
  d.Text("DDS ").U32(124).U32(0x1007).U32(4).U32(4).U32(0).U32(0).U32(0);
  for (int i = 0; i < 11; ++i) d.U32(0);
  d.U32(32);  // pixel format size
  // Both forms write seven words after the size, which keeps the header at the 124 bytes it
  // declares. Flag 0x4 selects the four-character code, 0x41 uncompressed RGB with alpha and its
  // masks.
  if (dxt) d.U32(0x4).Text("DXT1").U32(0).U32(0).U32(0).U32(0).U32(0);
  else d.U32(0x41).U32(0).U32(32).U32(0xFF0000).U32(0xFF00).U32(0xFF).U32(0xFF000000u);
  d.U32(0x1000).U32(0).U32(0).U32(0).U32(0);
  // One 8-byte block covers the 4 x 4 image: red and blue end colours, then a byte of 2-bit
  // indices per row. 0x1B uses all four indices, and a first colour greater than the second
  // selects the mode without transparency.
  if (dxt) d.U16(0xF800).U16(0x001F).U32(0x1B1B1B1Bu);
  else
    for (int i = 0; i < 16; ++i) d.U32(0x80000000u | uint32_t(i * 0x0F0F0F));
  return d.b;
}

void ImageSeeds() {
  Save("Image", "small.png", Png(3, 2));
  // 9 is not a multiple of the 8-pixel JPEG block, so the decoder meets partly used blocks at the
  // right and bottom edges.
  Save("Image", "small.jpg", Jpeg(9, 9));
  Save("Image", "small.gif", Gif());
  Save("Image", "pal4.bmp", Bmp(4));
  Save("Image", "pal8.bmp", Bmp(8));
  Save("Image", "rgb24.bmp", Bmp(24));
  Save("Image", "true.tga", Tga(false));
  Save("Image", "rle.tga", Tga(true));
  Save("Image", "dxt1.dds", Dds(true));
  Save("Image", "rgba.dds", Dds(false));
  W raw;
  raw.Text("RAW ").U32(2).U32(2).U32(0);
  for (int i = 0; i < 4; ++i) raw.U32(0xFF336699u);
  Save("Image", "page.raw", raw.b);
}

// --- vector sprite body (version 6: a raw bitmap, a shape with solid,
// gradient and bitmap fills and one mesh; two frames; one mask)

void VectorSeeds() {
  W d;
  // Writes a 3 x 3 matrix row by row, a pure translation with tx and ty in the third column.
  auto matrix = [&](float tx, float ty) {
    const float m[9] = {1, 0, tx, 0, 1, ty, 0, 0, 1};
    for (float v : m) d.F(v);
  };
  d.U32(0x80000000u | 16).U32(6);
  for (int i = 0; i < 4; ++i) d.U32(0xDEADBEEF);
  d.U32(2);
  // The 16 is the size of the 2 x 2 bitmap at four bytes a pixel, matching the four words that
  // follow. The bitmap fill further down refers to this bitmap by its number 7.
  d.U32(2).U32(7).U32(6).U32(2).U32(2).U32(16).U32(0).U32(0);
  for (int i = 0; i < 4; ++i) d.U32(0xFF0000FF);
  d.U32(1).U32(1).F(0).F(0).F(200).F(200).U32(1);
  d.U32(3).U32(1).U32(1);
  d.U32(1).U32(0x80FF0000);
  d.U32(2).U32(0);
  matrix(0, 0);
  d.U32(2).U32(0).U32(0xFF000000).U32(255).U32(0xFFFFFFFF);
  d.U32(3).U32(0).U32(7);
  matrix(0, 0);
  d.U32(0xFF00FF00);
  d.U32(0).U32(0).U32(0).U32(3).U32(0).U32(1).U32(0).U32(0).U32(3).U32(3).U32(0).U32(0);
  // The mesh is one right triangle with sides of 200 along the axes: three corners, then their
  // indices. Adding corners or indices means changing the counts written just before as well.
  d.F(0).F(0).F(200).F(0).F(0).F(200);
  d.U32(0).U32(1).U32(2);
  d.U32(0).U32(1).U32(1).U32(2).U32(2).U32(0);
  for (int i = 0; i < 6; ++i) d.F(0.5f);
  d.U32(0).U32(2).F(0).F(400).F(0).F(300).U32(1).U32(4).U32(2);
  for (int f = 0; f < 2; ++f) {
    d.U32(uint32_t(f + 1)).F(0).F(400).F(0).F(300);
    // Runs f + 1 times to match the count written above: one object in the first frame, two in the
    // second, the second one 20 units further right.
    for (int p = 0; p <= f; ++p) {
      d.U32(1).U32(1).U32(uint32_t(p + 1)).U32(0);
      for (int i = 0; i < 4; ++i) d.U32(256);
      for (int i = 0; i < 4; ++i) d.U32(0);
      for (int i = 0; i < 4; ++i) d.F(20);
      matrix(20.0f * p, 0);
    }
  }
  // The word goes out low byte first, as 83 00 82 00.
  d.U32(3).U32(0x00820083u);
  Save("Sprite_Vector", "shapes", d.b);
}

// --- skeleton (plain JSON length, plain atlas length, the texts)

void SkeletonSeeds() {
  std::string json = skeleton_fixture::kJson, atlas = skeleton_fixture::kAtlas;
  // The texts have no terminators; the two lengths in front are what separates the JSON from the
  // atlas.
  Save("Skeleton", "arm", W().U32(uint32_t(json.size())).U32(uint32_t(atlas.size())).Text(json).Text(atlas).b);
  std::string tiny = R"({"bones":[{"name":"root"}],"slots":[],"skins":{"default":{}},"animations":{}})";
  // A skeleton of one bone and nothing to draw, with an atlas length of 0.
  Save("Skeleton", "tiny", W().U32(uint32_t(tiny.size())).U32(0).Text(tiny).b);
}

// --- zip archives

void ZipSeed(const char* name, const std::vector<std::pair<std::string, std::string>>& entries, bool store) {
  // libzip writes the archive to its path itself, so this bypasses Save and has to make the folder
  // here.
  std::string folder = g_root + "/Zip";
  mkdir(folder.c_str(), 0755);
  int error = 0;
  // ZIP_TRUNCATE drops the entries of an archive left by an earlier run.
  zip_t* z = zip_open((folder + "/" + name).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!z) {
    g_ok = false;
    return;
  }
  for (const auto& e : entries) {
    // A name ending in a slash becomes a folder entry and its text is ignored. Names must not be
    // empty, because back() needs a last character.
    if (e.first.back() == '/') {
      zip_dir_add(z, e.first.c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    // The final 0 leaves the memory with the caller: libzip keeps a pointer, so the strings in
    // entries must live until zip_close has read them.
    zip_source_t* src = zip_source_buffer(z, e.second.data(), e.second.size(), 0);
    zip_int64_t i = zip_file_add(z, e.first.c_str(), src, ZIP_FL_ENC_UTF_8);
    // Entries are deflated by default; store keeps their bytes as they are.
    if (i >= 0 && store) zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_STORE, 0);
  }
  // The archive is written here, so this is where errors such as a full disk show up.
  if (zip_close(z) != 0) g_ok = false;
}

void ZipSeeds() {
  ZipSeed("deflated.zip", {{"a.txt", std::string(200, 'a')}, {"dir/", ""}, {"dir/b.txt", "bee"}}, false);
  // The second name climbs out of the folder, so that the reader's handling of such paths is
  // reached from the start.
  ZipSeed("stored.zip", {{"x.bin", "xyz"}, {"../up.txt", "no"}}, true);
}

// --- network (side byte, split byte, then the stream)

Bytes Frame(const std::string& payload, uint32_t claimed) {
  // The length is written as claimed, not measured from the payload, so a seed can state a false
  // one.
  return W().U32(NETWORK_PACKET_MAGIC).U32(NETWORK_HEADER_SIZE).U32(claimed).Text(payload).b;
}

void NetworkSeeds() {
  Save("Network", "peer_packets", W().U8(2).U8(100).Put(Frame("hello", 5)).Put(Frame("", 0)).Put(Frame("x", 1)).b);
  Save("Network", "peer_no_login", W().U8(0).U8(128).Put(Frame("early", 5)).b);
  // Announces 67108864 bytes but carries three, a packet that stays incomplete.
  Save("Network", "peer_lying_header", W().U8(2).U8(30).Put(Frame("cut", 64 * 1024 * 1024)).b);
  // The last eight bytes have no header, so what follows a complete packet is plain text.
  Save("Network", "server_packets", W().U8(1).U8(50).Put(Frame("from server", 11)).Text("unframed").b);
}

// --- debugger requests (command byte, 16-bit body length, body)

void DebugSeeds() {
  // Takes the length from the body itself, so the two agree as long as the body is under 65536
  // bytes. Command 12 below has seven words and goes out as 12, 28, 0 and then 28 bytes.
  auto request = [](W& w, uint32_t command, const Bytes& body) {
    w.U8(command).U16(uint32_t(body.size())).Put(body);
  };
  W all;
  request(all, 1, W().U32(15).b);                                  // status, every part
  request(all, 7, W().U32(2).U32(100001).U32(5).b);                // instances
  request(all, 11, W().U32(1).U32(0).U32(0).U32(0).b);             // arrays
  request(all, 12, W().U32(2).U32(3).U32(0).U32(0).U32(5).U32(0).U32(1).b);  // map and grid contents
  request(all, 15, W().U32(1).U32(0).U32(2).b);                    // buffer block
  request(all, 16, W().U32(1).U32(0).U32(1).U32(0).U32(1).Text("new").U8(0).b);  // a list value
  request(all, 2, Bytes());                                        // game structure
  request(all, 8, W().U32(0).b);                                   // breakpoints
  request(all, 6, W().U32(1).b);                                   // step
  request(all, 14, Bytes());
  request(all, 18, W().U32(2).U32(15).U32(1).U32(0).U32(1).U32(7).U32(0).b);  // several at once
  Save("Debug_Link", "requests", all.b);
  W watch;
  request(watch, 9, W().U32(1).U32(1).Text("w").U8(0).U32(0).U32(0).U32(0).b);
  Save("Debug_Link", "watch", watch.b);
  // Built without request(): a packet with the link's own header. The 20 equals its whole size,
  // five words of four bytes.
  Save("Debug_Link", "raw_packet", W().U32(DEBUG_MAGIC).U32(DEBUG_HEADER_WORD).U32(20).U32(1).U32(0).b);
}

// --- a real saved game of the fuzz target's own world

void SaveSeeds() {
  // The world must exist before Game_SaveBuffer can write it.
  if (!save_world::Build()) {
    g_ok = false;
    return;
  }
  int32_t slot = Buffer_Create(1024, eBuffer_Grow, 1);
  Game_SaveBuffer(slot);
  IBuffer* b = Buffer_Get(slot);
  // position marks the end of what was written, so the unused rest of the buffer stays out of the
  // seed.
  Save("Game_Load", "world.sav", Bytes(b->data, b->data + b->position));
  save_world::Free();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
    return 2;
  }
  g_root = argv[1];
  // mkdir makes a single level, so this folder has to exist before the target folders below it.
  mkdir(g_root.c_str(), 0755);
  fuzz::Quiet();
  // DsSeeds calls the ds_ functions by name, so they are registered before it runs.
  InitDSFunctions();
  ValueSeeds();
  DsSeeds();
  TextSeeds();
  ImageSeeds();
  VectorSeeds();
  SkeletonSeeds();
  ZipSeeds();
  NetworkSeeds();
  DebugSeeds();
  SaveSeeds();
  return g_ok ? 0 : 1;
}
