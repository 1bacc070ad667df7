// libzip's functions as zip_unzip calls them, opened on first use (see
// Host_Library.h). Include after <zip.h>; calls read `Zip.zip_open(...)`.
#pragma once
#include "Host/Linux/Host_Library.h"

#define HOST_ZIP_FUNCTIONS(X)                                                           \
  X(zip_open) X(zip_discard) X(zip_get_num_entries) X(zip_stat_init) X(zip_stat_index) \
  X(zip_file_get_external_attributes) X(zip_fopen_index) X(zip_fread) X(zip_fclose)

struct SHostZip {
  HOST_ZIP_FUNCTIONS(HOST_LIBRARY_MEMBER)
};
extern SHostZip Zip;

// Opens libzip the first time (thread-safe); false, with the message printed
// once, when it cannot be opened or lacks a function.
bool HostZip_Open();
