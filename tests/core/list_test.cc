// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "core/list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each Item records its id in the shared log when destroyed, so tests can see which items were
// deleted and in what order.
struct Item {
  Item(std::vector<int>* log, int id) : log_(log), id_(id) {}
  ~Item() { log_->push_back(id_); }
  std::vector<int>* log_;
  int id_;
};

TEST(ListTest, AppendUnlinkAndLinks) {
  std::vector<int> destroyed;
  List<Item> list;
  // The test allocates the nodes itself. Unlink only detaches a node, and deleting the node
  // destroys its item, which the log order 2, 1, 3 confirms.
  auto* a = new ListNode<Item>(new Item(&destroyed, 1));
  list.Append(a);
  EXPECT_EQ(a, list.first);
  EXPECT_EQ(a, list.last);
  EXPECT_EQ(nullptr, a->next);
  EXPECT_EQ(nullptr, a->previous);

  auto* b = new ListNode<Item>(new Item(&destroyed, 2));
  auto* c = new ListNode<Item>(new Item(&destroyed, 3));
  list.Append(b);
  list.Append(c);
  list.Unlink(b);  // middle: neighbours joined
  EXPECT_EQ(c, a->next);
  EXPECT_EQ(a, c->previous);
  delete b;
  list.Unlink(a);  // first: the next becomes first
  EXPECT_EQ(c, list.first);
  delete a;
  list.Unlink(c);  // only node: empty
  EXPECT_EQ(nullptr, list.first);
  EXPECT_EQ(nullptr, list.last);
  delete c;
  EXPECT_EQ((std::vector<int>{2, 1, 3}), destroyed);
}

TEST(ListTest, StepCountsStepsTaken) {
  List<int> list;
  list.Append(new int(1));
  list.Append(new int(2));
  list.Append(new int(3));
  auto second = list.first->next;
  // Step returns the node reached (null once it runs off the end) and the number of steps actually
  // taken. From the second of three nodes, a request for three steps stops after two, at null.
  auto r = Step(second, 3);
  EXPECT_EQ(nullptr, r.first);
  EXPECT_EQ(2, r.second);
  // Stepping back from the first node leaves the list at once, which counts as one step backward,
  // so the count is -1.
  r = Step(list.first, -1);
  EXPECT_EQ(nullptr, r.first);
  EXPECT_EQ(-1, r.second);
  r = Step(nullptr, 0);
  EXPECT_EQ(nullptr, r.first);
  EXPECT_EQ(0, r.second);
  r = Step(list.first, 2);
  EXPECT_EQ(list.last, r.first);
  EXPECT_EQ(2, r.second);
}

TEST(ListTest, ClearDestroysOwnedItemsOnceInOrder) {
  std::vector<int> destroyed;
  Item keep(&destroyed, 99);
  {
    List<Item> list;
    for (int i = 1; i <= 3; ++i) list.Append(new Item(&destroyed, i));
    // Appended with false, so the list does not own this item. It is still iterated, giving
    // 1+2+3+99 = 105, but only 1, 2 and 3 are destroyed with the list.
    list.Append(&keep, false);
    int n = 0;
    for (Item* it : list) n += it->id_;
    EXPECT_EQ(105, n);
  }
  EXPECT_EQ((std::vector<int>{1, 2, 3}), destroyed);
}

}  // namespace
