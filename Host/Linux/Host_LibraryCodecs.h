// The codec, font, JSON and compression libraries, opened on first use (see
// Host_Library.h); each one's table is declared in its own header
// (Host_LibraryPNG.h, ...). Host*_Open() opens the library the first time
// (thread-safe) and answers whether its table is filled: false, with the
// loader's message naming the library printed once, when it cannot be opened
// or lacks a function. Host*_IsOpen() never opens.
#pragma once

bool HostPNG_Open();  // libpng16.so.16
bool HostPNG_IsOpen();
bool HostJPEG_Open();  // libjpeg.so.62
bool HostJPEG_IsOpen();
bool HostGIF_Open();  // libgif.so.7
bool HostGIF_IsOpen();
bool HostFreeType_Open();  // libfreetype.so.6
bool HostFreeType_IsOpen();
bool HostJson_Open();  // libjson-c.so.5
bool HostJson_IsOpen();
bool HostTremor_Open();  // libvorbisidec.so.1
bool HostTremor_IsOpen();
bool HostMPG123_Open();  // libmpg123.so.0
bool HostMPG123_IsOpen();
bool HostZlib_Open();  // libz.so.1
bool HostZlib_IsOpen();
