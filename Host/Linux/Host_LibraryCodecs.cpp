// The tables of the image codecs, FreeType, json-c, Tremor, mpg123 and zlib
// (one header each, Host_Library*.h), opened on first use.
#include "Host/Linux/Host_LibraryFreeType.h"
#include "Host/Linux/Host_LibraryGIF.h"
#include "Host/Linux/Host_LibraryJPEG.h"
#include "Host/Linux/Host_LibraryJson.h"
#include "Host/Linux/Host_LibraryMPG123.h"
#include "Host/Linux/Host_LibraryPNG.h"
#include "Host/Linux/Host_LibraryTremor.h"
#include "Host/Linux/Host_LibraryZlib.h"

#include <iterator>

// The tables the image, font, JSON, sound and compression code calls through. Unless the libraries
// are linked, every member starts null, so the matching Host*_Open() must have answered true
// before a call is made through one.
SHostPNG Png;
SHostJPEG Jpeg;
SHostGIF Gif;
SHostFreeType FreeType;
SHostJson JsonC;
SHostTremor Tremor;
SHostMPG123 Mpg123;
SHostZlib Zlib;

namespace {
// Each list macro hands its X a function name alone, while HOST_LIBRARY_ENTRY also needs the
// table, so one wrapper per library binds it. PNG_ENTRY(png_error), for example, becomes
// {"png_error", &(Png).png_error}, with a null slot instead when the libraries are linked.
#define PNG_ENTRY(name) HOST_LIBRARY_ENTRY(Png, name)
#define JPEG_ENTRY(name) HOST_LIBRARY_ENTRY(Jpeg, name)
#define GIF_ENTRY(name) HOST_LIBRARY_ENTRY(Gif, name)
#define FREETYPE_ENTRY(name) HOST_LIBRARY_ENTRY(FreeType, name)
#define JSON_ENTRY(name) HOST_LIBRARY_ENTRY(JsonC, name)
#define TREMOR_ENTRY(name) HOST_LIBRARY_ENTRY(Tremor, name)
#define MPG123_ENTRY(name) HOST_LIBRARY_ENTRY(Mpg123, name)
#define ZLIB_ENTRY(name) HOST_LIBRARY_ENTRY(Zlib, name)
// Built from the same list that declares the table's members, so names and slots cannot drift
// apart. One listed name that the installed library lacks fails the whole open, so list only
// functions that are called.
const SHostLibraryFunction kPNG[] = {HOST_PNG_FUNCTIONS(PNG_ENTRY)};
const SHostLibraryFunction kJPEG[] = {HOST_JPEG_FUNCTIONS(JPEG_ENTRY)};
const SHostLibraryFunction kGIF[] = {HOST_GIF_FUNCTIONS(GIF_ENTRY)};
const SHostLibraryFunction kFreeType[] = {HOST_FREETYPE_FUNCTIONS(FREETYPE_ENTRY)};
const SHostLibraryFunction kJson[] = {HOST_JSON_FUNCTIONS(JSON_ENTRY)};
const SHostLibraryFunction kTremor[] = {HOST_TREMOR_FUNCTIONS(TREMOR_ENTRY)};
const SHostLibraryFunction kMPG123[] = {HOST_MPG123_FUNCTIONS(MPG123_ENTRY)};
const SHostLibraryFunction kZlib[] = {HOST_ZLIB_FUNCTIONS(ZLIB_ENTRY)};

// Each object keeps bare pointers to its array, which must therefore live as long as it does. The
// constructor is not constexpr, so another file's static initialisers cannot count on these
// objects being constructed yet.
CHostLibrary g_png("libpng16.so.16", "PNG images", kPNG, std::size(kPNG));
CHostLibrary g_jpeg("libjpeg.so.62", "JPEG images", kJPEG, std::size(kJPEG));
CHostLibrary g_gif("libgif.so.7", "GIF images", kGIF, std::size(kGIF));
CHostLibrary g_freetype("libfreetype.so.6", "font files", kFreeType, std::size(kFreeType));
CHostLibrary g_json("libjson-c.so.5", "JSON", kJson, std::size(kJson));
CHostLibrary g_tremor("libvorbisidec.so.1", "Ogg Vorbis sound", kTremor, std::size(kTremor));
CHostLibrary g_mpg123("libmpg123.so.0", "MP3 music", kMPG123, std::size(kMPG123));
CHostLibrary g_zlib("libz.so.1", "compressed data", kZlib, std::size(kZlib));
}  // namespace

bool HostPNG_Open() { return g_png.Open(); }
bool HostPNG_IsOpen() { return g_png.IsOpen(); }
bool HostJPEG_Open() { return g_jpeg.Open(); }
bool HostJPEG_IsOpen() { return g_jpeg.IsOpen(); }
bool HostGIF_Open() { return g_gif.Open(); }
bool HostGIF_IsOpen() { return g_gif.IsOpen(); }
bool HostFreeType_Open() { return g_freetype.Open(); }
bool HostFreeType_IsOpen() { return g_freetype.IsOpen(); }
bool HostJson_Open() { return g_json.Open(); }
bool HostJson_IsOpen() { return g_json.IsOpen(); }
bool HostTremor_Open() { return g_tremor.Open(); }
bool HostTremor_IsOpen() { return g_tremor.IsOpen(); }
bool HostMPG123_Open() { return g_mpg123.Open(); }
bool HostMPG123_IsOpen() { return g_mpg123.IsOpen(); }
bool HostZlib_Open() { return g_zlib.Open(); }
bool HostZlib_IsOpen() { return g_zlib.IsOpen(); }
