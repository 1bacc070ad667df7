/*
 * Holds the one service table, zeroed so unfilled entries are null.
 */
#include "Files/Run/Run_Services.h"

namespace {
SRunServices g_services = {};
}

SRunServices& Run_Services() { return g_services; }
void Run_ResetServices() { g_services = SRunServices{}; }
