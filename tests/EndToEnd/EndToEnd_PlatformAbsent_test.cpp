// The platform-service families this build has no service for (the Steam
// client, the stores, achievements and cloud saves, CD audio, phone tiles,
// adverts, analytics, splash screens, the system registry): a game calls each
// and gets the answer the README names, and goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

// Checks, in one run of a whole game, what a script gets back from a long list of built-in calls,
// for the most part ones with no service behind them. Each table row pairs a call with its
// expected printed answer. The test turns the table into one Create script that prints every
// answer under its row number, runs the game, then walks the same table again to look for each
// numbered line. The two walks share nothing but the row index, so both must use the same table in
// the same order.
struct SRow {
  // Pasted as it stands between "string(" and ")" in the generated script, so it has to be a
  // single expression with no semicolon. The backslashes are for C++ only; the script sees plain
  // quotes.
  const char* call;
  // Compared as text, so the format counts: the real 2.5 is expected as "2.50", while whole
  // numbers carry no decimals. An empty answer means that nothing follows the row's prefix, as in
  // "row 6: ".
  const char* answer;  // as string() prints it
};

// Rows run from top to bottom in one game, and the registry rows depend on it: "k" and "r" must be
// written before the rows that read them or test that "k" exists, while "nope" is a key no row
// writes. The _ext rows expect the opposite outcome: after their writes, the reads still give ""
// and 0 and the key does not exist, even though the plain form has stored a "k". There is no
// common value for an absent service (0, -1, -2 and "" all occur), so each row spells out its own.
const SRow kRows[] = {
    {"steam_initialised()", "0"},
    {"steam_stats_ready()", "-1"},
    {"steam_is_overlay_enabled()", "-1"},
    {"steam_is_overlay_activated()", "-1"},
    {"steam_activate_overlay(0)", "-1"},
    {"steam_is_user_logged_on()", "-1"},
    {"steam_get_persona_name()", ""},
    {"steam_get_user_steam_id()", "-1"},
    {"steam_is_screenshot_requested()", "-1"},
    {"steam_send_screenshot(\"a.png\", 16, 16)", "-1"},
    {"steam_set_achievement(\"ACH\")", "-1"},
    {"steam_get_achievement(\"ACH\")", "-1"},
    {"steam_clear_achievement(\"ACH\")", "-1"},
    {"steam_set_stat_int(\"s\", 3)", "-1"},
    {"steam_get_stat_int(\"s\")", "-1"},
    {"steam_set_stat_float(\"s\", 1.5)", "-1"},
    {"steam_get_stat_float(\"s\")", "-1"},
    {"steam_set_stat_avg_rate(\"s\", 1, 2)", "-1"},
    {"steam_get_stat_avg_rate(\"s\")", "-1"},
    {"steam_reset_all_stats()", "-1"},
    {"steam_reset_all_stats_achievements()", "-1"},
    {"steam_create_leaderboard(\"lb\", 1, 1)", "-1"},
    {"steam_upload_score(\"lb\", 10)", "-1"},
    {"steam_download_scores(\"lb\", 1, 10)", "-1"},
    {"steam_download_scores_around_user(\"lb\", -1, 1)", "-1"},
    {"steam_download_friends_scores(\"lb\")", "-1"},
    {"steam_is_cloud_enabled_for_account()", "-1"},
    {"steam_is_cloud_enabled_for_app()", "-1"},
    {"steam_get_quota_total()", "-1"},
    {"steam_get_quota_free()", "-1"},
    {"steam_file_write(\"f.txt\", \"abc\", 3)", "-1"},
    {"steam_file_write_file(\"f.txt\", \"g.txt\")", "-1"},
    {"steam_file_exists(\"f.txt\")", "-1"},
    {"steam_file_size(\"f.txt\")", "-1"},
    {"steam_file_read(\"f.txt\")", ""},
    {"steam_file_persisted(\"f.txt\")", "-1"},
    {"steam_file_share(\"f.txt\")", "-1"},
    {"steam_file_delete(\"f.txt\")", "-1"},
    {"steam_publish_workshop_file(\"f.txt\", \"p.png\", \"t\", \"d\")", "-1"},
    {"achievement_available()", "0"},
    {"achievement_login()", "0"},
    {"achievement_logout()", "0"},
    {"achievement_post(\"a\", 100)", "0"},
    {"achievement_increment(\"a\", 1)", "0"},
    {"achievement_post_score(\"lb\", 5)", "0"},
    {"achievement_map_leaderboard(\"a\", \"b\", 1)", "0"},
    {"achievement_event(\"e\")", "0"},
    {"achievement_reset()", "0"},
    {"achievement_show(0, 0)", "0"},
    {"achievement_show_achievements()", "0"},
    {"achievement_show_leaderboards()", "0"},
    {"achievement_show_challenge_notifications(0, 0, 0)", "0"},
    {"achievement_load_friends()", "0"},
    {"achievement_load_leaderboard(\"lb\", 1, 10, 0)", "0"},
    {"achievement_load_progress()", "0"},
    {"achievement_get_challenges()", "0"},
    {"achievement_get_info(\"x\")", "0"},
    {"achievement_get_pic(\"x\")", "0"},
    {"achievement_send_challenge(\"a\", \"b\", \"c\", 0, 0)", "0"},
    {"iap_status()", "-2"},
    {"iap_store_status()", "-2"},
    {"iap_activate(-1)", "0"},
    {"iap_acquire(\"p\", \"\")", "-1"},
    {"iap_consume(\"p\")", "0"},
    {"iap_is_purchased(\"p\")", "0"},
    {"iap_enumerate_products(-1)", "0"},
    {"iap_product_details(\"p\", -1)", "0"},
    {"iap_purchase_details(\"p\", -1)", "0"},
    {"iap_restore_all()", "0"},
    {"iap_event_queue()", "0"},
    {"iap_files_purchased()", "0"},
    {"iap_is_downloaded(\"p\")", "0"},
    {"iap_product_files(\"p\", -1)", "0"},
    {"iap_product_status(\"p\")", "0"},
    {"cd_init()", "0"},
    {"cd_present()", "0"},
    {"cd_number()", "0"},
    {"cd_playing()", "0"},
    {"cd_paused()", "0"},
    {"cd_track()", "0"},
    {"cd_length()", "0"},
    {"cd_track_length(1)", "0"},
    {"cd_position()", "0"},
    {"cd_track_position()", "0"},
    {"cd_play(1, 2)", "0"},
    {"cd_stop()", "0"},
    {"cd_pause()", "0"},
    {"cd_resume()", "0"},
    {"cd_set_position(0)", "0"},
    {"cd_set_track_position(0)", "0"},
    {"cd_open_door()", "0"},
    {"cd_close_door()", "0"},
    {"winphone_tile_title(\"t\")", "0"},
    {"winphone_tile_count(1)", "0"},
    {"winphone_tile_back_title(\"t\")", "0"},
    {"winphone_tile_back_content(\"t\")", "0"},
    {"winphone_tile_back_content_wide(\"t\")", "0"},
    {"winphone_tile_front_image(\"t\")", "0"},
    {"winphone_tile_front_image_small(\"t\")", "0"},
    {"winphone_tile_front_image_wide(\"t\")", "0"},
    {"winphone_tile_back_image(\"t\")", "0"},
    {"winphone_tile_back_image_wide(\"t\")", "0"},
    {"winphone_tile_background_color(0)", "0"},
    {"winphone_tile_background_colour(0)", "0"},
    {"winphone_tile_icon_image(\"t\")", "0"},
    {"winphone_tile_small_icon_image(\"t\")", "0"},
    {"winphone_tile_small_background_image(\"t\")", "0"},
    {"winphone_tile_wide_content(\"t\", 0)", "0"},
    {"winphone_tile_cycle_images(\"a\", \"b\")", "0"},
    {"ads_enable(0, 0, 0)", "0"},
    {"ads_disable(0)", "0"},
    {"ads_move(0, 0, 0)", "0"},
    {"ads_get_display_width(0)", "0"},
    {"ads_get_display_height(0)", "0"},
    {"analytics_event(\"e\")", ""},
    {"analytics_event_ext(\"e\", \"k\", 1)", ""},
    {"facebook_status()", "IDLE"},
    {"openfeint_accept_challenge()", ""},
    {"immersion_play_effect(1)", "0"},
    {"cloud_file_save(\"f\", \"d\")", "0"},
    {"cloud_string_save(\"s\", \"d\")", "0"},
    {"cloud_synchronise()", "0"},
    {"shop_leave_rating(\"a\", \"b\", \"c\", \"d\")", "0"},
    {"push_local_notification(1, \"t\", \"m\", \"d\")", "0"},
    {"splash_set_main(0)", "0"},
    {"splash_set_caption(\"c\")", "0"},
    {"splash_set_fullscreen(0)", "0"},
    {"splash_set_border(0)", "0"},
    {"splash_set_size(10, 10)", "0"},
    {"splash_set_adapt(0)", "0"},
    {"splash_set_top(0)", "0"},
    {"splash_set_color(0)", "0"},
    {"splash_set_interrupt(0)", "0"},
    {"splash_set_stop_key(0)", "0"},
    {"splash_set_stop_mouse(0)", "0"},
    {"splash_set_cursor(0)", "0"},
    {"splash_set_scale(0)", "0"},
    {"splash_show_image(\"i.png\", 0)", "0"},
    {"splash_show_text(\"t.txt\", 0)", "0"},
    {"splash_show_video(\"v.avi\", 0)", "0"},
    {"registry_set_root(0)", "0"},
    {"registry_write_string(\"k\", \"v\")", "0"},
    {"registry_read_string(\"k\")", "v"},
    {"registry_write_real(\"r\", 2.5)", "0"},
    {"registry_read_real(\"r\")", "2.50"},
    {"registry_exists(\"k\")", "1"},
    {"registry_exists(\"nope\")", "0"},
    {"registry_write_string_ext(\"p\", \"k\", \"v\")", "0"},
    {"registry_read_string_ext(\"p\", \"k\")", ""},
    {"registry_write_real_ext(\"p\", \"r\", 1)", "0"},
    {"registry_read_real_ext(\"p\", \"r\")", "0"},
    {"registry_exists_ext(\"p\", \"k\")", "0"},
    {"os_get_config()", "Default"},
    {"os_get_language()", "--"},
    {"os_get_region()", ""},
    {"os_is_network_connected()", "1"},
    {"os_is_paused()", "0"},
    {"os_lock_orientation(0)", "0"},
    {"os_powersave_enable(0)", "0"}
};

// All calls share one Create event, so a call that cut the event short would also lose the lines
// of the rows after it and the closing "went on".
TEST(EndToEndPlatformAbsent, EachServiceAnswersAsNotHere) {
  std::string code;
  size_t n = sizeof(kRows) / sizeof(kRows[0]);
  // Row 0 becomes show_debug_message("row 0: " + string(steam_initialised())); in the script. The
  // number ties an answer to its call: many rows answer 0 or -1, and without it one such line
  // could satisfy them all.
  for (size_t i = 0; i < n; ++i)
    code += "show_debug_message(\"row " + std::to_string(i) + ": \" + string(" + kRows[i].call + "));";
  // Comes after the last row, so it is printed only if the script got through every call.
  code += "show_debug_message(\"went on\");";
  SGame g;
  g.Place(g.AddObject("obj_probe", {Event(kCreate, 0, code)}), 0, 0);
  SRunOptions o;
  o.pixels = false;
  // The script never calls game_end, so this limit is what ends the run. A few frames are enough
  // because all the work is done in the Create event.
  o.maxFrames = 3;
  // Lets a call that reports an error carry on without a dialog, which nobody would be there to
  // close.
  o.args.push_back("-noerrors");
  SRunResult r = RunGame(g, o);
  // Stops the test here if the game did not end by itself; otherwise every row could fail as well
  // and bury the cause.
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  // Expectations rather than assertions, so a single run names every row that differs. The message
  // is just the call, since the whole output repeated for each failing row would be unreadable.
  for (size_t i = 0; i < n; ++i)
    EXPECT_TRUE(r.Printed("row " + std::to_string(i) + ": " + kRows[i].answer)) << kRows[i].call;
  EXPECT_TRUE(r.Printed("went on")) << r.Describe();
}

}  // namespace
