/*
 * Checks the date built-ins by name: creating, reading, shifting, comparing and printing dates. A
 * date is a double that counts days, with the time of day as its fraction; 1 January 1970 is day
 * 25569. The fixture switches to UTC so that results do not depend on the machine's zone, and most
 * expected values are built with Create, whose own results are pinned first.
 */
#include "Files/Function/Function_Date.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "Files/Function/Function_Misc.h"
#include "support/BuiltinCall.h"

namespace {

// The time zone switch outlives a test, so it is set to UTC before each one and back to local time
// after it. Both calls go by name, so they sit between the registration and the base TearDown.
class DateBuiltins : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    InitMiscFunctions();
    Call("date_set_timezone", {1});
  }
  void TearDown() override {
    Call("date_set_timezone", {0});
    BuiltinTest::TearDown();
  }
  // Time parts left out are 0, so Create(2013, 2, 1) is midnight.
  static double Create(double y, double mo, double d, double h = 0, double mi = 0, double s = 0) {
    return Real("date_create_datetime", {y, mo, d, h, mi, s});
  }
};

// Sets TZ for one test and puts the old one back.
class ScopedTimeZone {
 public:
  // Copies the old value, since the pointer from getenv may not survive the setenv. tzset then
  // makes the C library take up the new zone.
  explicit ScopedTimeZone(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  // Tells a TZ that was unset from one that was empty, as the two are restored differently.
  bool had_ = false;
  std::string old_;
};

TEST_F(DateBuiltins, MiscAreaRegistersTheDatesInOrder) {
  EXPECT_EQ(g_DateBuiltinCount, 49);
  // 48 leading entries hold their ids even where their modules are not built yet.
  EXPECT_EQ(g_BuiltinFunctionCount, 48 + 49);
  EXPECT_STREQ(Function_GetName(0), "event_inherited");
  EXPECT_STREQ(Function_GetName(47), "clipboard_get_text");
  EXPECT_STREQ(Function_GetName(48), "date_current_datetime");
  EXPECT_STREQ(Function_GetName(96), "date_get_timezone");
  int32_t id;
  ASSERT_TRUE(Function_Find("date_valid_datetime", &id));
  EXPECT_EQ(Function_GetArgCount(id), 6);
}

TEST_F(DateBuiltins, CreatingAndReadingRoundTrip) {
  // A created date lies half a second past the time asked for: 0.5 / 86400 is about 0.000005787.
  EXPECT_EQ(Create(2000, 1, 1), 36526.000005787035);
  EXPECT_EQ(Create(1970, 1, 1), 25569 + 0.5 / 86400);
  // Weekdays count from Sunday as 0, and the day of the year starts at 1. The rows include a leap
  // day, a second just past the range of a signed 32-bit time, and 2100, which is no leap year: 31
  // + 28 + 1 makes 1 March day 60.
  struct {
    int y, mo, d, h, mi, s, weekday, dayOfYear;
  } cases[] = {
      {2000, 1, 1, 0, 0, 0, 6, 1},     {2012, 2, 29, 23, 59, 59, 3, 60}, {2013, 12, 31, 12, 30, 15, 2, 365},
      {1970, 1, 1, 0, 0, 1, 4, 1},     {2038, 1, 19, 3, 14, 8, 2, 19},   {2100, 3, 1, 6, 0, 0, 1, 60},
  };
  for (const auto& c : cases) {
    double v = Create(c.y, c.mo, c.d, c.h, c.mi, c.s);
    EXPECT_EQ(Real("date_get_year", {v}), c.y);
    EXPECT_EQ(Real("date_get_month", {v}), c.mo);
    EXPECT_EQ(Real("date_get_day", {v}), c.d);
    EXPECT_EQ(Real("date_get_hour", {v}), c.h);
    EXPECT_EQ(Real("date_get_minute", {v}), c.mi);
    EXPECT_EQ(Real("date_get_second", {v}), c.s);
    EXPECT_EQ(Real("date_get_weekday", {v}), c.weekday) << c.y << "-" << c.mo << "-" << c.d;
    EXPECT_EQ(Real("date_get_day_of_year", {v}), c.dayOfYear);
    // The whole part alone is the date, so the added half second goes too.
    EXPECT_EQ(Real("date_date_of", {v}), std::trunc(v));
  }
  EXPECT_EQ(Real("date_create_date", {2000, 1, 1}), 36526.000005787035);
  EXPECT_EQ(Real("date_create_date", {1999.5, 12.5, 31}), Create(2000, 12, 31));  // rounded, halves to even
  EXPECT_EQ(Create(2001.5, 2.9, 3.9, 4.9), Create(2002, 2, 3, 4));  // year rounded, others truncated
  EXPECT_EQ(Create(2013, 1, 32), Create(2013, 2, 1));                // fields normalise
}

TEST_F(DateBuiltins, FieldsOfTheYear) {
  // Weeks are runs of seven days from 1 January, counted from 0 whatever the weekday. 7 January is
  // still in week 0, and 31 December 2012, day 366, gives 365 / 7 = 52.
  EXPECT_EQ(Real("date_get_week", {Create(2013, 1, 7)}), 0);
  EXPECT_EQ(Real("date_get_week", {Create(2013, 1, 8)}), 1);
  EXPECT_EQ(Real("date_get_week", {Create(2012, 12, 31)}), 52);
  EXPECT_EQ(Real("date_get_hour_of_year", {Create(2013, 1, 1, 5, 30)}), 5);
  // One full day has passed, 1440 minutes, plus 62 for 1:02; the seconds are dropped.
  EXPECT_EQ(Real("date_get_minute_of_year", {Create(2013, 1, 2, 1, 2, 3)}), 24 * 60 + 62);
  EXPECT_EQ(Real("date_get_second_of_year", {Create(2013, 1, 2, 1, 2, 3)}), 86400 + 3723);
  struct {
    // 2000 and 2100 cover the century rule: only a century divisible by 400 is a leap year.
    int y, mo, days, yearDays;
  } cases[] = {{2012, 2, 29, 366}, {2013, 2, 28, 365}, {2000, 2, 29, 366}, {2100, 2, 28, 365}, {2013, 4, 30, 365}};
  for (const auto& c : cases) {
    double v = Create(c.y, c.mo, 10);
    EXPECT_EQ(Real("date_days_in_month", {v}), c.days) << c.y << "-" << c.mo;
    EXPECT_EQ(Real("date_days_in_year", {v}), c.yearDays);
    EXPECT_EQ(Real("date_leap_year", {v}), c.yearDays == 366 ? 1 : 0);
  }
}

TEST_F(DateBuiltins, ShiftingNormalisesInUTC) {
  double jan31 = Create(2013, 1, 31, 10, 0, 0);
  struct {
    const char* name;
    double amount;
    double expected;
  } cases[] = {
      {"date_inc_month", 1, Create(2013, 3, 3, 10)},
      {"date_inc_month", -1, Create(2012, 12, 31, 10)},
      {"date_inc_year", 1.5, Create(2015, 1, 31, 10)},
      {"date_inc_week", 1, Create(2013, 2, 7, 10)},
      {"date_inc_day", 1.9, Create(2013, 2, 1, 10)},
      {"date_inc_day", -1.9, Create(2013, 1, 30, 10)},
      {"date_inc_hour", 1.5, Create(2013, 1, 31, 12)},
      {"date_inc_minute", 90, Create(2013, 1, 31, 11, 30)},
      {"date_inc_second", -1, Create(2013, 1, 31, 9, 59, 59)},
  };
  for (const auto& c : cases) EXPECT_EQ(Real(c.name, {jan31, c.amount}), c.expected) << c.name << " " << c.amount;
  // In a leap year the same step overshoots by one day less.
  EXPECT_EQ(Real("date_inc_month", {Create(2012, 1, 31), 1}), Create(2012, 3, 2));
}

// Invalid input gives 0 instead of an error, including a wrong argument count or type. A fraction
// is refused too: month 2.5 would be valid if it were rounded or cut.
TEST_F(DateBuiltins, Validity) {
  struct {
    const char* name;
    std::initializer_list<Arg> args;
    double expected;
  } cases[] = {
      {"date_valid_date", {2012, 2, 29}, 1},     {"date_valid_date", {2013, 2, 29}, 0},
      {"date_valid_date", {1969, 12, 31}, 0},    {"date_valid_date", {2012, 2.5, 1}, 0},
      {"date_valid_date", {2012, 13, 1}, 0},     {"date_valid_date", {2012, 1, 0}, 0},
      {"date_valid_date", {2012, 1}, 0},         {"date_valid_date", {"2012", 1, 1}, 0},
      {"date_valid_time", {23, 59, 59}, 1},      {"date_valid_time", {24, 0, 0}, 0},
      {"date_valid_time", {0, 60, 0}, 0},        {"date_valid_time", {0, 0, -1}, 0},
      {"date_valid_datetime", {2000, 1, 1, 0, 0, 0}, 1},
      {"date_valid_datetime", {2000, 1, 1, 0, 0, 60}, 0},
      {"date_valid_datetime", {2000, 1, 1, 0, 0}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Call(c.name, c.args).real, c.expected) << c.name;
}

TEST_F(DateBuiltins, SpansComparisonsAndParts) {
  // The spans take either order of arguments and come out positive. date_compare_date looks only
  // at the whole days, so 2.9 equals 2.1, and date_compare_time only at the fractions, so 10.25 is
  // before 3.75.
  struct {
    const char* name;
    double a, b, expected;
  } cases[] = {
      {"date_year_span", 0, 365.25, 1.0000000000000000},
      {"date_month_span", 365.25, 0, 12.000000000000002},
      {"date_week_span", 14, 0, 2},
      {"date_day_span", 3.5, 1, 2.5},
      {"date_hour_span", 1, 1.5, 12},
      {"date_minute_span", 0, 0.5, 720},
      {"date_second_span", 2, 1, 86400},
      {"date_compare_datetime", 2.5, 2.25, 1},
      {"date_compare_datetime", 2.25, 2.5, -1},
      {"date_compare_date", 2.9, 2.1, 0},
      {"date_compare_date", 1.9, 2.1, -1},
      {"date_compare_time", 10.25, 3.75, -1},
      {"date_compare_time", 10.5, 3.5, 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(Real(c.name, {c.a, c.b}), c.expected) << c.name;
  EXPECT_EQ(Real("date_time_of", {10.25}), 0.25);
  // Both parts are cut towards zero and keep the sign: -1.25 splits into -1 and -0.25.
  EXPECT_EQ(Real("date_time_of", {-1.25}), -0.25);
  EXPECT_EQ(Real("date_date_of", {-1.25}), -1);
}

TEST_F(DateBuiltins, TimeZoneSwitchChangesOnlyTheReading) {
  // POSIX zone strings count westwards, hence the minus for a zone east of UTC.
  ScopedTimeZone zone("XST-3");  // three hours east of UTC, no daylight saving
  double utcValue = Create(2000, 1, 1, 0, 0, 0);
  EXPECT_EQ(Real("date_get_timezone"), 1);
  Call("date_set_timezone", {0.4});  // rounds to 0: local
  EXPECT_EQ(Real("date_get_timezone"), 0);
  EXPECT_FALSE(Date_IsUTC());
  // The stored value stays the same instant: midnight UTC reads as 3 o'clock here, and creating 3
  // o'clock local time gives the same number back.
  EXPECT_EQ(Real("date_get_hour", {utcValue}), 3);
  EXPECT_EQ(Create(2000, 1, 1, 3, 0, 0), utcValue);
  Call("date_set_timezone", {1});
  EXPECT_EQ(Real("date_get_hour", {utcValue}), 0);
}

TEST_F(DateBuiltins, CurrentInstantAndText) {
  double date = Real("date_current_date"), now = Real("date_current_datetime");
  // The current date carries the time of day as well; a plain midnight value would be up to a day
  // away from now.
  EXPECT_LT(std::fabs(now - date), 2.0 / 86400);
  EXPECT_EQ(Real("date_is_today", {now}), 1);
  EXPECT_EQ(Real("date_is_today", {now - 1}), 0);
  EXPECT_GT(now, Create(2020, 1, 1));

  // The text is copied because the setenv below may invalidate the pointer.
  const char* saved = std::getenv("LC_ALL");
  std::string keep = saved ? saved : "";
  setenv("LC_ALL", "C", 1);
  double v = Create(2000, 1, 1, 13, 4, 5);
  EXPECT_EQ(Call("date_datetime_string", {v}).text, "Sat Jan  1 13:04:05 2000");
  EXPECT_EQ(Call("date_date_string", {v}).text, "01/01/00");
  EXPECT_EQ(Call("date_time_string", {v}).text, "13:04:05");
  // A value too large to convert gives this text instead of failing.
  EXPECT_EQ(Call("date_time_string", {1e300}).text, "invalid time");
  // The checks above are EXPECTs, so the old locale is restored even when one of them fails.
  if (saved)
    setenv("LC_ALL", keep.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

TEST_F(DateBuiltins, TimeOnlyValuesAreFractionsOfADay) {
  double t = Real("date_create_time", {18, 0, 0});
  // 18 of 24 hours is exactly 0.75: unlike a full date, a time on its own gets no half second.
  EXPECT_EQ(t, 0.75);
  EXPECT_EQ(Real("date_compare_time", {t, Real("date_create_time", {6, 30, 0})}), 1);
  EXPECT_EQ(Real("date_get_hour", {Real("date_create_time", {6, 30, 0.4})}), 6);
}

TEST_F(DateBuiltins, DatesBefore1970EndTheGame) {
  // The error ends the process, so the call runs in a child process. Its console is sent to stderr
  // because that is where the message is matched.
  EXPECT_EXIT(
      {
        ConsoleToStderr();
        Real("date_create_date", {1969, 12, 31});
      },
      ExitedWithFailure, "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
}

}  // namespace
