// The date built-ins as a running game uses them, on fixed dates so every row
// is the same on each run (the current date is only checked for sanity). The
// game runs in a fixed zone five hours behind UTC, without daylight saving.
#include <gtest/gtest.h>

#include "support/EndToEnd.h"
#include "support/FamilyRows.h"

using namespace EndToEnd;
using FamilyRows::Do;

namespace {

TEST(EndToEndFamily, Dates) {
  std::vector<FamilyRows::SRow> rows = {
      {"date_get_timezone()", "0"},
      Do("date_set_timezone(1)"),
      {"date_get_timezone()", "1"},
      // 2000-01-01 00:00 UTC, a Saturday.
      Do("d = date_create_datetime(2000, 1, 1, 0, 0, 0)"),
      {"string_format(d, 1, 10)", "36526.0000057870"},
      {"date_get_year(d)", "2000"},
      {"date_get_month(d)", "1"},
      {"date_get_day(d)", "1"},
      {"date_get_hour(d)", "0"},
      {"date_get_weekday(d)", "6"},
      {"date_get_day_of_year(d)", "1"},
      {"date_get_week(d)", "0"},
      {"date_get_week(date_create_date(2000, 1, 7))", "0"},
      {"date_get_week(date_create_date(2000, 1, 8))", "1"},
      {"date_create_date(2000, 1, 1) == d", "1"},
      // 2013-01-31 05:30:15.
      Do("e = date_create_datetime(2013, 1, 31, 5, 30, 15)"),
      {"date_get_hour(e)", "5"},
      {"date_get_minute(e)", "30"},
      {"date_get_second(e)", "15"},
      {"date_get_day_of_year(e)", "31"},
      {"date_get_hour_of_year(e)", "725"},
      {"date_get_minute_of_year(e)", "43530"},
      {"date_get_second_of_year(e)", "2611815"},
      // Shifts normalise overflowing fields.
      Do("m = date_inc_month(e, 1)"),
      {"string(date_get_month(m)) + \"-\" + string(date_get_day(m))", "3-3"},
      {"date_get_year(date_inc_year(d, 1))", "2001"},
      {"date_get_day(date_inc_week(d, 1))", "8"},
      {"date_get_day(date_inc_day(d, 1.9))", "2"},
      {"date_get_hour(date_inc_hour(d, 1.5))", "2"},
      {"date_get_hour(date_inc_minute(d, 90)) * 100 + date_get_minute(date_inc_minute(d, 90))", "130"},
      {"date_get_minute(date_inc_second(d, 61)) * 100 + date_get_second(date_inc_second(d, 61))", "101"},
      {"date_get_year(date_inc_day(d, -1))", "1999"},
      {"date_get_day(date_inc_month(date_create_date(2012, 1, 31), 1))", "2"},
      {"date_get_day(date_inc_week(date_create_date(2012, 1, 1), 1.5))", "15"},
      {"date_get_month(date_create_datetime(2012, 13.7, 1, 0, 0, 0))", "1"},
      // The last day of a leap year.
      Do("ly = date_create_datetime(2012, 12, 31, 23, 59, 59)"),
      {"date_get_week(ly)", "52"},
      {"date_get_day_of_year(ly)", "366"},
      {"date_get_second_of_year(ly)", "31622399"},
      // Validity.
      {"date_valid_date(2012, 2, 29)", "1"},
      {"date_valid_date(2013, 2, 29)", "0"},
      {"date_valid_date(1969, 12, 31)", "0"},
      {"date_valid_date(2012, 2.5, 1)", "0"},
      {"date_valid_date(2012, 13, 1)", "0"},
      {"date_valid_time(23, 59, 59)", "1"},
      {"date_valid_time(24, 0, 0)", "0"},
      {"date_valid_datetime(2000, 1, 1, 23, 59, 59)", "1"},
      {"date_valid_datetime(2000, 1, 1, 0, 60, 0)", "0"},
      // Spans, comparisons and parts.
      Do("a = date_create_date(2000, 1, 1); b = date_create_date(2000, 1, 8)"),
      {"date_day_span(a, b)", "7"},
      {"date_week_span(b, a)", "1"},
      {"date_hour_span(a, b)", "168"},
      {"date_minute_span(a, b)", "10080"},
      {"date_second_span(a, b)", "604800"},
      {"fmt16(date_year_span(a, b))", "0.0191649555099247"},
      {"fmt16(date_month_span(a, b))", "0.2299794661190965"},
      {"date_compare_datetime(a, b)", "-1"},
      {"date_compare_datetime(b, a)", "1"},
      {"date_compare_datetime(a, a)", "0"},
      {"date_compare_date(a, a + 0.5)", "0"},
      {"date_compare_date(b, a)", "1"},
      {"date_compare_time(10.25, 3.75)", "-1"},
      {"date_date_of(36526.75)", "36526"},
      {"date_time_of(36526.75)", "0.75"},
      {"date_time_of(-1.25)", "-0.25"},
      {"date_create_time(6, 0, 0)", "0.25"},
      {"date_compare_time(date_create_time(6, 0, 0), date_create_time(18, 0, 0))", "-1"},
      // Calendar facts of the value's year and month.
      Do("f = date_create_date(2012, 2, 10); n = date_create_date(2013, 2, 10)"),
      {"date_days_in_month(f)", "29"},
      {"date_days_in_month(n)", "28"},
      {"date_days_in_year(f)", "366"},
      {"date_days_in_year(n)", "365"},
      {"date_leap_year(f)", "1"},
      {"date_leap_year(date_create_date(2000, 6, 1))", "1"},
      {"date_leap_year(date_create_date(2100, 6, 1))", "0"},
      {"date_leap_year(n)", "0"},
      // Texts in the "C" locale.
      {"date_datetime_string(d)", "Sat Jan  1 00:00:00 2000"},
      {"date_date_string(d)", "01/01/00"},
      {"date_time_string(e)", "05:30:15"},
      // The same instant read in local time (UTC-5), and local fields made into values.
      Do("date_set_timezone(0.4)"),
      {"date_get_timezone()", "0"},
      {"string(date_get_year(d)) + \"-\" + string(date_get_day(d)) + \" \" + string(date_get_hour(d))", "1999-31 19"},
      {"round(date_hour_span(date_create_datetime(2000, 1, 1, 0, 0, 0), d))", "5"},
      {"date_get_hour(date_create_datetime(2000, 1, 1, 0, 0, 0))", "0"},
      // The current date: only its sanity.
      Do("c = date_current_datetime()"),
      {"c > 40000", "1"},
      // Within a second of each other (two, should the clock tick between the calls).
      {"abs(date_current_date() - c) < 2 / 86400", "1"},
      {"abs(date_current_time() - c) < 2 / 86400", "1"},
      {"date_is_today(c)", "1"},
      {"date_is_today(d)", "0"},
      {"date_get_year(c) == current_year", "1"},
  };
  SRunOptions o;
  o.environment = {{"TZ", "EST5"}, {"LC_ALL", "C"}};
  // Last, since it ends the game: a reading before 1970 is refused.
  SGame g = FamilyRows::Game(rows, "", "date_create_datetime(1960, 1, 1, 0, 0, 0);");
  SRunResult r = FamilyRows::Run(g, o);
  // The fatal error ends the process at once, without a crash or a hang.
  EXPECT_FALSE(r.timedOut) << r.Describe();
  EXPECT_EQ(r.signal, 0) << r.Describe();
  EXPECT_EQ(FamilyRows::Mismatches(rows, r), "") << r.Describe();
  EXPECT_NE(r.output.find("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect"),
            std::string::npos)
      << r.Describe();
}

// current_year ... current_second read the clock through the same zone switch
// as the date built-ins: in a zone nine hours ahead of UTC, the hour tells
// them apart. Each reading is taken again should a second tick between the calls.
TEST(EndToEndFamily, TheClockVariablesFollowTheZoneSwitch) {
  std::vector<FamilyRows::SRow> rows = {
      Do("date_set_timezone(1)"),
      {"clock_fields_matching()", "7"},
      {"(current_hour - local_hour + 24) mod 24", "15"},
      Do("date_set_timezone(0)"),
      {"clock_fields_matching()", "7"},
      {"current_hour == local_hour", "1"},
  };
  SGame g = FamilyRows::Game(rows, "local_hour = current_hour;");
  g.scripts.push_back(
      {"clock_fields_matching",
       "var d, n, t; n = 0;\n"
       "for (t = 0; t < 3 && n < 7; t += 1) {\n"
       "  d = date_current_datetime();\n"
       "  n = (current_year == date_get_year(d)) + (current_month == date_get_month(d)) + (current_day == date_get_day(d))"
       "    + (current_weekday == date_get_weekday(d)) + (current_hour == date_get_hour(d))"
       "    + (current_minute == date_get_minute(d)) + (current_second == date_get_second(d));\n"
       "}\n"
       "return n;"});
  SRunOptions o;
  o.environment = {{"TZ", "JST-9"}};
  SRunResult r = FamilyRows::Run(g, o);
  EXPECT_EQ(FamilyRows::Mismatches(rows, r), "") << r.Describe();
}

}  // namespace
