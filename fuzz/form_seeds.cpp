// Writes a few small, sound game files as the fuzzer's starting corpus.
#include <string>
#include <vector>

#include "Tools/AssetWriter/AssetWriter.h"

using namespace AssetWriter;

int main(int argc, char** argv) {
  // Exit status 2 means no folder was given, 1 that at least one save failed.
  if (argc < 2) return 2;
  std::string dir = argv[1];
  bool ok = true;
  for (uint8_t version : {7, 9, 11, 14}) {
    CWriter w;
    SGen8 h;
    h.version = version;
    h.roomOrder = {0, 1};
    WriteGEN8(w, h);
    std::vector<uint8_t> c0(32, 0), c1(16, 0);
    // The labels come back in entry order, starts[0] for "a" and starts[1] for "b". VARI and FUNC
    // below refer to them, so CODE has to be written first. The offsets there keep "x" and "f"
    // apart: "a" has 0, 8 and 16, "b" has 0 and 8.
    std::vector<Label> starts = WriteCODE(w, {{"a", c0}, {"b", c1}});
    WriteVARI(w, {{"x", {{starts[0], 0}, {starts[1], 8}, {starts[0], 16}}}});
    WriteFUNC(w, {{"f", {{starts[1], 0}, {starts[0], 8}}}});
    STPageEntry e;
    e.page = 0;
    WriteTPAG(w, {e, e});
    STexturePage p;
    p.flags = 1;
    p.image = {0x89, 'P', 'N', 'G', 13, 10};
    WriteTXTR(w, {p, STexturePage()});
    w.BeginChunk("SPRT");
    std::vector<Label> sprites = w.EntryTable(1);
    w.Place(sprites[0]);
    w.Ref(w.String("spr"));
    w.EndChunk();
    w.EmptyChunk("DAFL");
    // A failed save clears ok but does not stop the files after it.
    ok &= SaveFile(dir + "/game" + std::to_string(version) + ".dat", w.Finish());
  }
  CWriter d;
  d.BeginChunk("DBGI");
  d.U32(0);
  d.U32(8);
  d.EndChunk();
  d.BeginChunk("INST");
  d.U32(1);
  d.U32(3);
  d.EndChunk();
  ok &= SaveFile(dir + "/debug.zrdebug", d.Finish());
  return ok ? 0 : 1;
}
