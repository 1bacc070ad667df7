/*
 * Checks that the ds_ built-ins are registered completely and in order, and how they treat ids
 * with a fraction. InitDSFunctions fills the function table, and the tests then reach the
 * built-ins by name, as scripts do. One test walks the table in step with a text list; the other
 * picks fractions for which rounding and truncation lead to different structures.
 */
#include "Files/Function/Function_DS.h"

#include <sstream>
#include <string>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Support/DS_Grid.h"
#include "support/DsTest.h"

namespace {

// The ds_ area's names and argument counts, in registration order.
const char* const kExpected =
    "ds_set_precision 1 ds_exists 2 ds_stack_create 0 ds_stack_destroy 1 ds_stack_clear 1 ds_stack_copy 2 "
    "ds_stack_size 1 ds_stack_empty 1 ds_stack_push -1 ds_stack_pop 1 ds_stack_top 1 ds_stack_write 1 "
    "ds_stack_read 2 ds_queue_create 0 ds_queue_destroy 1 ds_queue_clear 1 ds_queue_copy 2 ds_queue_size 1 "
    "ds_queue_empty 1 ds_queue_enqueue -1 ds_queue_dequeue 1 ds_queue_head 1 ds_queue_tail 1 ds_queue_write 1 "
    "ds_queue_read 2 ds_list_create 0 ds_list_destroy 1 ds_list_clear 1 ds_list_copy 2 ds_list_size 1 "
    "ds_list_empty 1 ds_list_add -1 ds_list_insert 3 ds_list_replace 3 ds_list_delete 2 ds_list_find_index 2 "
    "ds_list_find_value 2 ds_list_mark_as_list 2 ds_list_mark_as_map 2 ds_list_sort 2 ds_list_shuffle 1 "
    "ds_list_write 1 ds_list_read 2 ds_list_set 3 ds_list_set_post 3 ds_list_set_pre 3 ds_map_create -1 "
    "ds_map_destroy 1 ds_map_clear 1 ds_map_copy 2 ds_map_size 1 ds_map_empty 1 ds_map_add 3 ds_map_set 3 "
    "ds_map_set_pre 3 ds_map_set_post 3 ds_map_add_list 3 ds_map_add_map 3 ds_map_replace 3 "
    "ds_map_replace_list 3 ds_map_replace_map 3 ds_map_delete 2 ds_map_exists 2 ds_map_find_value 2 "
    "ds_map_find_previous 2 ds_map_find_next 2 ds_map_find_first 1 ds_map_find_last 1 ds_map_write 1 "
    "ds_map_read 2 ds_map_secure_save 2 ds_map_secure_load 1 ds_priority_create 0 ds_priority_destroy 1 "
    "ds_priority_clear 1 ds_priority_copy 2 ds_priority_size 1 ds_priority_empty 1 ds_priority_add 3 "
    "ds_priority_change_priority 3 ds_priority_find_priority 2 ds_priority_delete_value 2 "
    "ds_priority_delete_min 1 ds_priority_find_min 1 ds_priority_delete_max 1 ds_priority_find_max 1 "
    "ds_priority_write 1 ds_priority_read 2 ds_grid_create 2 ds_grid_destroy 1 ds_grid_copy 2 ds_grid_resize 3 "
    "ds_grid_width 1 ds_grid_height 1 ds_grid_clear 2 ds_grid_set 4 ds_grid_set_pre 4 ds_grid_set_post 4 "
    "ds_grid_add 4 ds_grid_multiply 4 ds_grid_set_region 6 ds_grid_add_region 6 ds_grid_multiply_region 6 "
    "ds_grid_set_disk 5 ds_grid_add_disk 5 ds_grid_multiply_disk 5 ds_grid_set_grid_region 8 "
    "ds_grid_add_grid_region 8 ds_grid_multiply_grid_region 8 ds_grid_get 3 ds_grid_get_sum 5 "
    "ds_grid_get_max 5 ds_grid_get_min 5 ds_grid_get_mean 5 ds_grid_get_disk_sum 4 ds_grid_get_disk_max 4 "
    "ds_grid_get_disk_min 4 ds_grid_get_disk_mean 4 ds_grid_value_exists 6 ds_grid_value_x 6 "
    "ds_grid_value_y 6 ds_grid_value_disk_exists 5 ds_grid_value_disk_x 5 ds_grid_value_disk_y 5 "
    "ds_grid_shuffle 1 ds_grid_write 1 ds_grid_read 2 ds_grid_sort 3";

// Registers the area for each test and destroys the lists, maps and stacks left behind, so tests
// need not clean up these themselves. All of that happens before the base TearDown.
class DsRegistrationTest : public DsGridsTest {
 protected:
  void SetUp() override {
    DsGridsTest::SetUp();
    InitDSFunctions();
  }
  void TearDown() override {
    Function_FreeTable();
    for (int32_t i = 0; i < g_DsLists.count; ++i) DsList_DestroyById(i);
    for (int32_t i = 0; i < g_DsMaps.count; ++i) DsMap_DestroyById(i);
    // The table is already freed, so the routine is called directly and not by name. Valid skips
    // slots whose stack is gone.
    for (int32_t i = 0; i < g_DsStacks.count; ++i)
      if (g_DsStacks.Valid(i)) Call(F_DsStackDestroy, {i});
    DsGridsTest::TearDown();
  }
  // Calls a built-in the way scripts reach it: by its registered name.
  Val By(const char* name, std::initializer_list<Val> args) { return CallNamed(name, args); }
};

TEST_F(DsRegistrationTest, AllInTheFixedOrder) {
  std::istringstream in(kExpected);
  std::string name;
  int count, index = 0;
  // Reads the list as pairs of name and count. A count of -1 marks a varying number of arguments:
  // ds_stack_push is called with one and with two below.
  while (in >> name >> count) {
    SCOPED_TRACE(name);
    // Stops the test before a list longer than the table could lead to an index past its end.
    ASSERT_LT(index, g_BuiltinFunctionCount);
    EXPECT_EQ(Function_GetName(index), name);
    EXPECT_EQ(Function_GetArgCount(index), count);
    EXPECT_NE(Function_GetRoutine(index), nullptr);
    ++index;
  }
  EXPECT_EQ(index, 128);
  // The loop only proves that the listed names are there; this catches functions registered beyond
  // the list.
  EXPECT_EQ(g_BuiltinFunctionCount, 128);
}

// Most lookups round an id, halves to even, while some built-ins cut the fraction off. Two lists
// with different text show which one was reached.
TEST_F(DsRegistrationTest, RoundingAndTruncationOfIds) {
  Val l0 = By("ds_list_create", {}), l1 = By("ds_list_create", {});
  By("ds_list_add", {l0, "zero"});
  By("ds_list_add", {l1, "one"});
  EXPECT_EQ(By("ds_list_find_value", {0.5, 0}).Str(), "zero");  // halves to even
  EXPECT_EQ(By("ds_list_find_value", {1.5, 0}).Real(), 0);       // list 2 does not exist
  EXPECT_EQ(TakeMissingReports(), 1);
  EXPECT_EQ(By("ds_list_find_value", {2.5, 0}).Real(), 0);        // list 2 again
  // 1.9 cut to 1 finds "one" in the second list; rounded, it would name list 2, which does not
  // exist.
  EXPECT_EQ(By("ds_list_find_index", {1.9, "one"}).Real(), 0);    // truncated: list 1
  EXPECT_EQ(By("ds_list_find_value", {l1, 0.5}).Str(), "one");   // positions round too

  Val s0 = By("ds_stack_create", {});
  By("ds_stack_push", {0.9, 7});  // truncated: stack 0
  EXPECT_EQ(By("ds_stack_top", {s0}).Real(), 7);
  // Drops the report left by the lookup with id 2.5, so the next count covers only the push.
  TakeMissingReports();
  // A push with an id but no value is reported as well.
  By("ds_stack_push", {s0});
  EXPECT_EQ(TakeMissingReports(), 1);

  Val text = By("ds_list_write", {l1});
  By("ds_list_read", {0.9, text});  // truncated: list 0 now holds "one"
  EXPECT_EQ(By("ds_list_find_value", {l0, 0}).Str(), "one");
  Val m0 = By("ds_map_create", {}), m1 = By("ds_map_create", {});
  // The two sizes below show which map received the entry; cut off, 0.6 would have meant map 0.
  By("ds_map_read", {0.6, "1:61:3FF0"});  // rounded: map 1
  EXPECT_EQ(By("ds_map_size", {m1}).Real(), 1);
  EXPECT_EQ(By("ds_map_size", {m0}).Real(), 0);

  // Both halves go to the even number 2, one down and one up.
  Val g = By("ds_grid_create", {2.5, 1.5});  // sizes round: 2 x 2
  EXPECT_EQ(By("ds_grid_width", {g}).Real(), 2);
  EXPECT_EQ(By("ds_grid_height", {g}).Real(), 2);
  By("ds_grid_set", {g, 0, 0, 2});
  By("ds_grid_set", {g, 0, 1, 1});
  // Column 0 holds 2 above 1, and the ascending sort puts 1 on top. Rounded, 0.9 would have picked
  // column 1 and an id one too high.
  By("ds_grid_sort", {g.Real() + 0.9, 0.9, 1});  // id and column truncated: grid g, column 0
  EXPECT_EQ(By("ds_grid_get", {g, 0, 0}).Real(), 1);

  EXPECT_EQ(By("ds_exists", {m1, 1.4}).Real(), 1);
  EXPECT_EQ(By("ds_exists", {m1, 7}).Real(), 0);
  // Map 99 does not exist: adding and saving give 0, while a load that yields no map gives -1.
  EXPECT_EQ(By("ds_map_add", {99, "k", 1}).Real(), 0);
  EXPECT_EQ(By("ds_map_secure_save", {99, 5}).Real(), 0);
  EXPECT_EQ(By("ds_map_secure_load", {5}).Real(), -1);
}

}  // namespace
