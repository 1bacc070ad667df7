/*
 * Implements the date_ script routines on top of plain day-count reals. Reading goes from a value
 * through Date_ToInstant and Date_BreakDown to calendar fields, which ReadField or Format turn
 * into an answer; creating goes the other way through CreateFromFields and Date_FromInstant. Both
 * directions follow the shared g_utc switch, while shifting works in UTC fields whatever the
 * switch says, and spans and comparisons are arithmetic on the values with no calendar at all. The
 * table at the end ties script names to the routines.
 */
#include "Files/Function/Function_Date.h"

#include <clocale>
#include <cmath>
#include <cstring>

#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Math.h"
#include "Platform/MemoryManager.h"

namespace {

// False means local time. Changing it alters no existing value, only how values are broken into
// fields and how new fields are turned into values, so a date created under one setting can show
// another hour, or another day, under the other.
bool g_utc = false;

const int32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Takes the full year, so callers holding a tm_year add 1900 first. 2024 and 2000 are leap years,
// 1900 is not.
bool IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month is zero-based as in struct tm. The range test comes first because month0 indexes the
// table; an impossible month has 0 days.
int32_t DaysInMonth(int64_t year, int32_t month0) {
  if (month0 < 0 || month0 > 11) return 0;
  return month0 == 1 && IsLeapYear(year) ? 29 : kMonthDays[month0];
}

// A missing argument reads as 0, and the index test keeps the read inside the array.
double RealAt(int32_t argc, const ScriptValue* args, int32_t i) { return i < argc ? args[i].real : 0.0; }

// A calendar field from a wider integer, kept inside the range of int.
int ClampField(int64_t v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int(v); }

// Calendar fields back to a value through the switch. Readings before
// 1970-01-01 00:00 in the current zone are refused, as they always were.
double CreateFromFields(struct tm* fields) {
  // Minus one lets mktime work out whether daylight saving applies. The 0 left by the zeroed
  // struct would claim standard time and move summer dates by an hour.
  fields->tm_isdst = -1;
  time_t instant = g_utc ? timegm(fields) : mktime(fields);
  // Both conversions normalise the fields in place, so tm_year is tested after carrying: year 1970
  // with month 0 becomes December 1969, tm_year 69, and is refused. The year is tested rather than
  // the sign of the instant because midnight on 1 January 1970 in a zone ahead of UTC is a
  // negative instant yet acceptable.
  if (instant == time_t(-1) || fields->tm_year < 70)
    Error_Fatal("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
  return Date_FromInstant(int64_t(instant));
}

// Ignores the switch, so that Increment can undo it exactly with timegm. False means the instant
// has no representable year and the fields must not be read.
bool BreakUTC(double value, struct tm* fields) {
  time_t instant = time_t(Date_ToInstant(value));
  return gmtime_r(&instant, fields) != nullptr;
}

// --- Current instant and creating

static BUILTIN(F_DateCurrent) { Result_SetReal(result, Date_Now()); }

static BUILTIN(F_DateCreateDateTime) {
  struct tm fields = {};
  // Widened before subtracting, so a year near the bottom of the 32-bit range cannot overflow.
  // Years before 1900 are raised to 1900 on the next line, which CreateFromFields still refuses.
  int64_t years = int64_t(Value_RoundInt32(RealAt(argc, args, 0))) - 1900;
  fields.tm_year = ClampField(years < 0 ? 0 : years);
  fields.tm_mon = ClampField(int64_t(Value_TruncInt32(RealAt(argc, args, 1))) - 1);
  // Fields are not range checked, because the conversion carries them: day 0 of March 2024 becomes
  // 29 February, and hour 24 becomes midnight of the next day.
  fields.tm_mday = Value_TruncInt32(RealAt(argc, args, 2));
  fields.tm_hour = Value_TruncInt32(RealAt(argc, args, 3));
  fields.tm_min = Value_TruncInt32(RealAt(argc, args, 4));
  fields.tm_sec = Value_TruncInt32(RealAt(argc, args, 5));
  Result_SetReal(result, CreateFromFields(&fields));
}

// Leaves the time fields at zero, so the value is midnight in the zone the switch selects. Month
// 13 of 2024 gives tm_mon 12 and carries to January 2025. All three arguments use
// Value_RoundInt32, whereas F_DateCreateDateTime does so only for the year, so fractional
// arguments can give different dates in the two.
static BUILTIN(F_DateCreateDate) {
  struct tm fields = {};
  fields.tm_year = ClampField(int64_t(Value_RoundInt32(RealAt(argc, args, 0))) - 1900);
  fields.tm_mon = ClampField(int64_t(Value_RoundInt32(RealAt(argc, args, 1))) - 1);
  fields.tm_mday = Value_RoundInt32(RealAt(argc, args, 2));
  Result_SetReal(result, CreateFromFields(&fields));
}

// A time on its own is the fraction of a day it covers, so that its hour,
// minute and second read back in UTC and compare as times of day.
static BUILTIN(F_DateCreateTime) {
  // Summed as doubles so that large hour counts cannot overflow. 6 hours 30 minutes is 23400
  // seconds, or about 0.2708; 25 hours is not wrapped and gives a value above 1.
  double seconds = double(Value_RoundInt32(RealAt(argc, args, 0))) * 3600.0 +
                   double(Value_RoundInt32(RealAt(argc, args, 1))) * 60.0 +
                   double(Value_RoundInt32(RealAt(argc, args, 2)));
  Result_SetReal(result, seconds / 86400.0);
}

// --- Validity

// Exactly `count` arguments, all reals holding whole numbers.
bool WholeArguments(int32_t argc, const ScriptValue* args, int32_t count, int32_t* out) {
  if (argc != count) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (args[i].Kind() != VALUE_REAL) return false;
    int32_t whole = Value_TruncInt32(args[i].real);
    // The round trip rejects fractions and anything outside the 32-bit range: 3.5 comes back as
    // 3.0 and fails. On failure the later entries of out are unset, so callers must test the
    // return value before reading them.
    if (double(whole) != args[i].real) return false;
    out[i] = whole;
  }
  return true;
}

// The month is checked before its length is looked up. 29 February passes for 2024 and fails for
// 2023, where the limit is 28. The 1970 floor agrees with what CreateFromFields accepts.
bool ValidDate(int32_t year, int32_t month, int32_t day) {
  return year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month - 1);
}
// Second 60 is refused, so leap seconds never validate.
bool ValidTime(int32_t hour, int32_t minute, int32_t second) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

static BUILTIN(F_DateValidDateTime) {
  int32_t v[6];
  // The && chain matters: v is filled only when WholeArguments returns true, and the later tests
  // are skipped otherwise.
  Result_SetReal(result,
                 WholeArguments(argc, args, 6, v) && ValidDate(v[0], v[1], v[2]) && ValidTime(v[3], v[4], v[5]));
}
static BUILTIN(F_DateValidDate) {
  int32_t v[3];
  Result_SetReal(result, WholeArguments(argc, args, 3, v) && ValidDate(v[0], v[1], v[2]));
}
static BUILTIN(F_DateValidTime) {
  int32_t v[3];
  Result_SetReal(result, WholeArguments(argc, args, 3, v) && ValidTime(v[0], v[1], v[2]));
}

// --- Shifting: always in UTC fields, normalised by the UTC conversion.

enum Field { YEAR, MONTH, WEEK, DAY, HOUR, MINUTE, SECOND };

// Adds to one UTC field and lets timegm carry the overflow, so no daylight saving change can
// disturb the time of day. The day is not clamped to the new month: 31 January 2023 plus one month
// is 31 February, which becomes 3 March. Results before 1970 are not refused here, and a value
// without fields leaves result untouched.
void Increment(ScriptValue* result, int32_t argc, const ScriptValue* args, Field field) {
  struct tm fields;
  if (!BreakUTC(RealAt(argc, args, 0), &fields)) return;
  double amount = RealAt(argc, args, 1);
  // Days use a different conversion from the other units, so a fractional amount may count
  // differently for days than for weeks or hours. The 64-bit type keeps the sums and n * 7 below
  // from overflowing before ClampField.
  int64_t n = field == DAY ? int64_t(Value_TruncInt32(amount)) : int64_t(Value_RoundInt32(amount));
  switch (field) {
    case YEAR: fields.tm_year = ClampField(fields.tm_year + n); break;
    case MONTH: fields.tm_mon = ClampField(fields.tm_mon + n); break;
    case WEEK: fields.tm_mday = ClampField(fields.tm_mday + n * 7); break;
    case DAY: fields.tm_mday = ClampField(fields.tm_mday + n); break;
    case HOUR: fields.tm_hour = ClampField(fields.tm_hour + n); break;
    case MINUTE: fields.tm_min = ClampField(fields.tm_min + n); break;
    case SECOND: fields.tm_sec = ClampField(fields.tm_sec + n); break;
  }
  Result_SetReal(result, Date_FromInstant(int64_t(timegm(&fields))));
}

static BUILTIN(F_DateIncYear) { Increment(result, argc, args, YEAR); }
static BUILTIN(F_DateIncMonth) { Increment(result, argc, args, MONTH); }
static BUILTIN(F_DateIncWeek) { Increment(result, argc, args, WEEK); }
static BUILTIN(F_DateIncDay) { Increment(result, argc, args, DAY); }
static BUILTIN(F_DateIncHour) { Increment(result, argc, args, HOUR); }
static BUILTIN(F_DateIncMinute) { Increment(result, argc, args, MINUTE); }
static BUILTIN(F_DateIncSecond) { Increment(result, argc, args, SECOND); }

// --- Reading fields through the switch; a value without fields reads 0.

// Seconds since the start of the value's year.
int64_t SecondsOfYear(const struct tm& f) {
  // tm_yday starts at 0, so 1 February 01:00 gives (31 * 24 + 1) * 3600 = 2682000. It counts
  // calendar fields, so an hour skipped or repeated by daylight saving is not accounted for.
  return ((int64_t(f.tm_yday) * 24 + f.tm_hour) * 3600) + f.tm_min * 60 + f.tm_sec;
}

// Each getter passes a small function that picks its number from the fields. When the breakdown
// fails nothing is written, so result keeps what it held on entry.
template <typename Read>
void ReadField(ScriptValue* result, int32_t argc, const ScriptValue* args, Read read) {
  struct tm fields;
  if (Date_BreakDown(RealAt(argc, args, 0), &fields)) Result_SetReal(result, double(read(fields)));
}

static BUILTIN(F_DateGetYear) { ReadField(result, argc, args, [](const tm& f) { return int64_t(f.tm_year) + 1900; }); }
static BUILTIN(F_DateGetMonth) { ReadField(result, argc, args, [](const tm& f) { return int64_t(f.tm_mon) + 1; }); }
// Weeks are blocks of seven days from 1 January, counted from 0, whatever the weekday: day index
// 364 falls in week 52.
static BUILTIN(F_DateGetWeek) { ReadField(result, argc, args, [](const tm& f) { return int64_t(f.tm_yday / 7); }); }
static BUILTIN(F_DateGetDay) { ReadField(result, argc, args, [](const tm& f) { return int64_t(f.tm_mday); }); }
static BUILTIN(F_DateGetHour) { ReadField(result, argc, args, [](const tm& f) { return int64_t(f.tm_hour); }); }
static BUILTIN(F_DateGetMinute) { ReadField(result, argc, args, [](const tm& f) { return int64_t(f.tm_min); }); }
static BUILTIN(F_DateGetSecond) { ReadField(result, argc, args, [](const tm& f) { return int64_t(f.tm_sec); }); }
// Sunday is 0 and Saturday is 6, as in struct tm.
static BUILTIN(F_DateGetWeekday) { ReadField(result, argc, args, [](const tm& f) { return int64_t(f.tm_wday); }); }
static BUILTIN(F_DateGetDayOfYear) {
  ReadField(result, argc, args, [](const tm& f) { return int64_t(f.tm_yday) + 1; });
}
// Counts from 0, unlike the day of the year, which counts from 1.
static BUILTIN(F_DateGetHourOfYear) {
  ReadField(result, argc, args, [](const tm& f) { return SecondsOfYear(f) / 3600; });
}
static BUILTIN(F_DateGetMinuteOfYear) {
  ReadField(result, argc, args, [](const tm& f) { return SecondsOfYear(f) / 60; });
}
static BUILTIN(F_DateGetSecondOfYear) { ReadField(result, argc, args, [](const tm& f) { return SecondsOfYear(f); }); }

static BUILTIN(F_DateDaysInMonth) {
  ReadField(result, argc, args, [](const tm& f) { return int64_t(DaysInMonth(int64_t(f.tm_year) + 1900, f.tm_mon)); });
}
static BUILTIN(F_DateDaysInYear) {
  ReadField(result, argc, args, [](const tm& f) { return int64_t(IsLeapYear(int64_t(f.tm_year) + 1900) ? 366 : 365); });
}
static BUILTIN(F_DateLeapYear) {
  ReadField(result, argc, args, [](const tm& f) { return int64_t(IsLeapYear(int64_t(f.tm_year) + 1900)); });
}

static BUILTIN(F_DateIsToday) {
  struct tm v, now;
  // Both values go through the same switch, so "today" begins at midnight in the selected zone.
  if (!Date_BreakDown(RealAt(argc, args, 0), &v) || !Date_BreakDown(Date_Now(), &now)) return;
  Result_SetReal(result, v.tm_year == now.tm_year && v.tm_mon == now.tm_mon && v.tm_yday == now.tm_yday);
}

// --- Spans, comparisons and parts

double Span(int32_t argc, const ScriptValue* args) { return std::fabs(RealAt(argc, args, 0) - RealAt(argc, args, 1)); }

// 365 days give about 0.9993 and 365.25 days give 1, so spans between calendar anniversaries are
// seldom whole numbers. The month span likewise reaches 1 at 30.4375 days.
static BUILTIN(F_DateYearSpan) { Result_SetReal(result, Span(argc, args) * 0.0027378507871321013); }
static BUILTIN(F_DateMonthSpan) { Result_SetReal(result, Span(argc, args) * 0.03285420944558522); }
static BUILTIN(F_DateWeekSpan) { Result_SetReal(result, Span(argc, args) / 7.0); }
static BUILTIN(F_DateDaySpan) {
  // Argument_GetReal is not given argc, so the count has to be checked here before either argument
  // is fetched.
  if (argc < 2) return;
  double a = Argument_GetReal(args, 0), b = Argument_GetReal(args, 1);
  Result_SetReal(result, a > b ? a - b : b - a);
}
static BUILTIN(F_DateHourSpan) { Result_SetReal(result, Span(argc, args) * 24.0); }
static BUILTIN(F_DateMinuteSpan) { Result_SetReal(result, Span(argc, args) * 1440.0); }
static BUILTIN(F_DateSecondSpan) { Result_SetReal(result, Span(argc, args) * 86400.0); }

// Exact, with no tolerance. NaN on either side fails both tests and compares as equal.
double Compare(double a, double b) { return a > b ? 1.0 : a < b ? -1.0 : 0.0; }
// Truncation is toward zero, so a negative value keeps its sign: -1.25 gives -0.25.
double TimeOfDay(double v) { return v - std::trunc(v); }

static BUILTIN(F_DateCompareDateTime) { Result_SetReal(result, Compare(RealAt(argc, args, 0), RealAt(argc, args, 1))); }
// Compares whole day numbers, which change at midnight UTC, so the switch has no effect.
static BUILTIN(F_DateCompareDate) {
  Result_SetReal(result, Compare(Value_TruncInt32(RealAt(argc, args, 0)), Value_TruncInt32(RealAt(argc, args, 1))));
}
static BUILTIN(F_DateCompareTime) {
  Result_SetReal(result, Compare(TimeOfDay(RealAt(argc, args, 0)), TimeOfDay(RealAt(argc, args, 1))));
}
static BUILTIN(F_DateDateOf) { Result_SetReal(result, Value_TruncInt32(RealAt(argc, args, 0))); }
static BUILTIN(F_DateTimeOf) { Result_SetReal(result, TimeOfDay(RealAt(argc, args, 0))); }

// --- Text, in the user's own date and time format

void Format(ScriptValue* result, int32_t argc, const ScriptValue* args, const char* format) {
  char text[1024];
  struct tm fields;
  if (!Date_BreakDown(RealAt(argc, args, 0), &fields)) {
    std::strcpy(text, "invalid time");
  } else {
    std::setlocale(LC_TIME, "");
    // strftime returns 0 when the text does not fit and leaves the buffer unspecified, so it is
    // made an empty string.
    if (std::strftime(text, sizeof(text), format, &fields) == 0) text[0] = 0;
    // The locale belongs to the whole process; going back to "C" keeps it from affecting later
    // time formatting elsewhere.
    std::setlocale(LC_TIME, "C");
  }
  // A string or array already in result has to be released before the slot is overwritten, or it
  // would leak. The text is duplicated because the buffer lives on the stack.
  if (result->Kind() == VALUE_STRING || result->Kind() == VALUE_ARRAY) Value_Free(result);
  result->kind = VALUE_STRING;
  result->str = String_Dup(text);
}

static BUILTIN(F_DateDateTimeString) { Format(result, argc, args, "%c"); }
static BUILTIN(F_DateDateString) { Format(result, argc, args, "%x"); }
static BUILTIN(F_DateTimeString) { Format(result, argc, args, "%X"); }

// --- Time zone

static BUILTIN(F_DateSetTimezone) { g_utc = Value_RoundInt32(RealAt(argc, args, 0)) != 0; }
static BUILTIN(F_DateGetTimezone) { Result_SetReal(result, g_utc ? 1.0 : 0.0); }

}  // namespace

// Instant 86400 becomes 25570 plus half a second; Date_ToInstant gets back about 86400.5 and cuts
// it to 86400. Without the half, a rounding error just below the whole number would lose a second.
double Date_FromInstant(int64_t seconds) { return (double(seconds) + 0.5) / 86400.0 + 25569.0; }

// A bare time works too: 0.25 gives -2209140000, which is 06:00 UTC on 30 December 1899.
int64_t Date_ToInstant(double value) { return Value_TruncInt64((value - 25569.0) * 86400.0); }

double Date_Now() { return Date_FromInstant(int64_t(time(nullptr))); }

bool Date_BreakDown(double value, struct tm* fields) {
  time_t instant = time_t(Date_ToInstant(value));
  // The _r forms write to the caller's struct, which F_DateIsToday relies on to hold two
  // breakdowns at once.
  return (g_utc ? gmtime_r(&instant, fields) : localtime_r(&instant, fields)) != nullptr;
}

bool Date_IsUTC() { return g_utc; }

// The three date_current_ names share one routine, so date_current_date also carries the time of
// day. The number in each row matches the arguments its routine reads and must change with it.
const SBuiltinEntry g_DateBuiltins[] = {
    {"date_current_datetime", F_DateCurrent, 0},
    {"date_current_date", F_DateCurrent, 0},
    {"date_current_time", F_DateCurrent, 0},
    {"date_create_datetime", F_DateCreateDateTime, 6},
    {"date_create_date", F_DateCreateDate, 3},
    {"date_create_time", F_DateCreateTime, 3},
    {"date_valid_datetime", F_DateValidDateTime, 6},
    {"date_valid_date", F_DateValidDate, 3},
    {"date_valid_time", F_DateValidTime, 3},
    {"date_inc_year", F_DateIncYear, 2},
    {"date_inc_month", F_DateIncMonth, 2},
    {"date_inc_week", F_DateIncWeek, 2},
    {"date_inc_day", F_DateIncDay, 2},
    {"date_inc_hour", F_DateIncHour, 2},
    {"date_inc_minute", F_DateIncMinute, 2},
    {"date_inc_second", F_DateIncSecond, 2},
    {"date_get_year", F_DateGetYear, 1},
    {"date_get_month", F_DateGetMonth, 1},
    {"date_get_week", F_DateGetWeek, 1},
    {"date_get_day", F_DateGetDay, 1},
    {"date_get_hour", F_DateGetHour, 1},
    {"date_get_minute", F_DateGetMinute, 1},
    {"date_get_second", F_DateGetSecond, 1},
    {"date_get_weekday", F_DateGetWeekday, 1},
    {"date_get_day_of_year", F_DateGetDayOfYear, 1},
    {"date_get_hour_of_year", F_DateGetHourOfYear, 1},
    {"date_get_minute_of_year", F_DateGetMinuteOfYear, 1},
    {"date_get_second_of_year", F_DateGetSecondOfYear, 1},
    {"date_year_span", F_DateYearSpan, 2},
    {"date_month_span", F_DateMonthSpan, 2},
    {"date_week_span", F_DateWeekSpan, 2},
    {"date_day_span", F_DateDaySpan, 2},
    {"date_hour_span", F_DateHourSpan, 2},
    {"date_minute_span", F_DateMinuteSpan, 2},
    {"date_second_span", F_DateSecondSpan, 2},
    {"date_compare_datetime", F_DateCompareDateTime, 2},
    {"date_compare_date", F_DateCompareDate, 2},
    {"date_compare_time", F_DateCompareTime, 2},
    {"date_date_of", F_DateDateOf, 1},
    {"date_time_of", F_DateTimeOf, 1},
    {"date_datetime_string", F_DateDateTimeString, 1},
    {"date_date_string", F_DateDateString, 1},
    {"date_time_string", F_DateTimeString, 1},
    {"date_days_in_month", F_DateDaysInMonth, 1},
    {"date_days_in_year", F_DateDaysInYear, 1},
    {"date_leap_year", F_DateLeapYear, 1},
    {"date_is_today", F_DateIsToday, 1},
    {"date_set_timezone", F_DateSetTimezone, 1},
    {"date_get_timezone", F_DateGetTimezone, 0},
};
const int32_t g_DateBuiltinCount = int32_t(sizeof(g_DateBuiltins) / sizeof(g_DateBuiltins[0]));
