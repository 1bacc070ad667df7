#include "Files/Path/Path_Main.h"

#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Path/Path_Class.h"
#include "support/LeakCheck.h"

namespace {

class PathTest : public LeakCheckedTest {
 protected:
  void TearDown() override {
    Path_FreeAll();
    Error_ResetState();
    LeakCheckedTest::TearDown();
  }
};

TEST_F(PathTest, ClosedSquareAndSinglePoint) {
  CPath* p = Path_Get(Path_Add());
  EXPECT_TRUE(p->GetClosed());
  float x, y, s;
  p->GetPosition(0.5f, &x, &y, &s);
  EXPECT_EQ(s, 100);
  p->AddPoint(0, 0, 100);
  p->AddPoint(100, 0, 100);
  p->AddPoint(100, 100, 100);
  p->AddPoint(0, 100, 100);
  EXPECT_EQ(p->GetPolylineCount(), 5);
  EXPECT_FLOAT_EQ(p->GetLength(), 400);
  p->GetPosition(0.5f, &x, &y, &s);
  EXPECT_FLOAT_EQ(x, 100);
  EXPECT_FLOAT_EQ(y, 100);
  p->SetKind(2);
  EXPECT_EQ(p->GetKind(), 0);
  p->SetPrecision(12);
  EXPECT_EQ(p->GetPrecision(), 8);
  CPath* q = Path_Get(Path_Add());
  q->SetClosed(false);
  q->AddPoint(5, 6, 50);
  EXPECT_EQ(q->GetLength(), 0);
  EXPECT_EQ(q->GetX(0.7f), 5);
}

TEST_F(PathTest, TableSlotsNamesAndAssign) {
  EXPECT_EQ(Path_Add(), 0);
  EXPECT_EQ(Path_Add(), 1);
  EXPECT_EQ(Path_Add(), 2);
  EXPECT_STREQ(Path_GetName(2), "__newpath2");
  EXPECT_TRUE(Path_Delete(2));
  EXPECT_EQ(Path_Add(), 3);
  EXPECT_EQ(Path_Find("__newpath2"), -1);
  EXPECT_FALSE(Path_Assign(1, 1));
  EXPECT_NE(std::strstr(Error_GetLastMessage(), "ERROR: Can not assign a path to itself!"), nullptr);
  EXPECT_TRUE(Path_Assign(2, 0));
  EXPECT_TRUE(Path_Exists(2));
  EXPECT_STREQ(Path_GetName(99), "<undefined>");
  EXPECT_EQ(Path_Duplicate(2), 4);
  EXPECT_EQ(Path_Duplicate(99), -1);
}

}  // namespace
