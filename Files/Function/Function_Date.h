// Date built-ins. A date-time value is a real counting days since 1899-12-30
// 00:00 UTC (day 25569 is 1970-01-01), read as calendar fields in local time
// or in UTC by one process-wide switch.
#pragma once
#include <cstdint>
#include <ctime>

#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Function.h"

// The value of an instant (seconds since 1970); the half second makes the way
// back land on the same second.
double Date_FromInstant(int64_t seconds);
// The instant of a value, truncated toward zero.
int64_t Date_ToInstant(double value);
// The value of the current instant.
double Date_Now();
// Calendar fields of a value through the switch; false when it has none.
bool Date_BreakDown(double value, struct tm* fields);

// The switch (date_set_timezone): local time until set otherwise; never reset by a game restart.
bool Date_IsUTC();

// The date_ routines, in registration order, for the misc area.
extern const SBuiltinEntry g_DateBuiltins[];
extern const int32_t g_DateBuiltinCount;
