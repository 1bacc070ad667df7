// Writes a short Ogg Vorbis file of a sine tone, for the tests:
//   ogg_tone OUT CHANNELS RATE SECONDS [HZ [RISE]]
// RISE: Hz the tone rises each second, so where a player is in the file can
// be told from the pitch heard.
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

// Encodes a generated sine tone: samples go into the Vorbis analysis buffer, come out as blocks
// and then packets, and the Ogg stream groups those into pages that WritePage appends to the file.
// The three header packets go in before any audio. Once the samples run out, a zero-length write
// tells the encoder the input has ended, and the page that then carries the end-of-stream flag
// stops the loop.
static void WritePage(FILE* f, const ogg_page& page) {
  fwrite(page.header, 1, size_t(page.header_len), f);
  fwrite(page.body, 1, size_t(page.body_len), f);
}

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: ogg_tone OUT CHANNELS RATE SECONDS [HZ [RISE]]\n");
    return 2;
  }
  int channels = atoi(argv[2]);
  long rate = atol(argv[3]);
  double seconds = atof(argv[4]);
  double hz = argc > 5 ? atof(argv[5]) : 440.0;
  double rise = argc > 6 ? atof(argv[6]) : 0.0;
  FILE* f = fopen(argv[1], "wb");
  if (!f) return 1;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, 0.4f) != 0) return 1;
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 12345);
  ogg_packet h, hc, hcode;
  vorbis_analysis_headerout(&vd, &vc, &h, &hc, &hcode);
  ogg_stream_packetin(&os, &h);
  ogg_stream_packetin(&os, &hc);
  ogg_stream_packetin(&os, &hcode);
  // Flushed rather than left to fill up, so the first audio packet starts on a fresh page, as Ogg
  // Vorbis requires.
  ogg_page og;
  while (ogg_stream_flush(&os, &og)) WritePage(f, og);
  long total = long(rate * seconds);
  long done = 0;
  bool eos = false;
  while (!eos) {
    // The last chunk is the remainder: 2500 samples go as 1024, 1024 and 452, then n is 0.
    long n = total - done < 1024 ? total - done : 1024;
    if (n > 0) {
      float** buf = vorbis_analysis_buffer(&vd, int(n));
      for (long i = 0; i < n; ++i) {
        double t = double(done + i) / double(rate);
        // The phase is the integral of hz + rise * t, hence the half: 440 rising by 10 sounds at
        // 460 Hz after two seconds.
        float v = float(0.5 * std::sin(2 * M_PI * (hz * t + rise * t * t / 2)));
        for (int c = 0; c < channels; ++c) buf[c][i] = v;
      }
      vorbis_analysis_wrote(&vd, int(n));
      done += n;
    } else {
      vorbis_analysis_wrote(&vd, 0);
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) {
          WritePage(f, og);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    if (n == 0 && !eos) {
      while (ogg_stream_flush(&os, &og)) {
        WritePage(f, og);
        if (ogg_page_eos(&og)) eos = true;
      }
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  fclose(f);
  return 0;
}
