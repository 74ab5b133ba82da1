// The live list services keep of their components: listed once, walked in the order of adding while the
// walk changes the list, destroyed objects gone from walks at once and from the list at the next prune.

#include "platform/engine/live_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class Item : public engine::Object {};

// Named objects a list is made of, any of which a case may destroy.
class Items {
 public:
  explicit Items(std::initializer_list<const char*> names) {
    for (const char* name : names) Make(name);
  }
  // Making a name a second time destroys the object held under it before, since the map owns one
  // object per name.
  Item& Make(const std::string& name) {
    auto& item = items_[name];
    item = std::make_unique<Item>();
    item->SetName(name);
    return *item;
  }
  // An unknown name throws from at(). A destroyed name must not be asked for, since its slot is
  // still there but holds a null pointer.
  Item& operator[](const std::string& name) { return *items_.at(name); }
  // The key stays and just the object goes. The list is not told here, so it has to notice the
  // destruction by itself.
  void Destroy(const std::string& name) { items_.at(name).reset(); }

 private:
  std::map<std::string, std::unique_ptr<Item>> items_;
};

// Returns the names in the order visited. A name is noted before the callback runs, so an item
// that removes itself during its own visit is still in the result. Without a callback the empty
// function tests false and the walk just records.
std::vector<std::string> Walk(const engine::LiveList<Item>& list,
                              const std::function<void(Item&)>& during = {}) {
  std::vector<std::string> seen;
  list.ForEach([&](Item& item) {
    seen.push_back(item.Name());
    if (during) during(item);
  });
  return seen;
}

TEST(LiveListTest, ListsEachObjectOnceInTheOrderOfAdding) {
  Items items{"a", "b", "c"};
  engine::LiveList<Item> list;
  EXPECT_TRUE(list.Empty());
  EXPECT_TRUE(list.Add(items["a"]));
  EXPECT_TRUE(list.Add(items["b"]));
  EXPECT_FALSE(list.Add(items["a"]));
  EXPECT_TRUE(list.Add(items["c"]));
  EXPECT_THAT(Walk(list), ElementsAre("a", "b", "c"));

  EXPECT_TRUE(list.Remove(items["a"]));
  EXPECT_FALSE(list.Remove(items["a"]));
  EXPECT_FALSE(list.Contains(items["a"]));
  EXPECT_TRUE(list.Contains(items["b"]));
  EXPECT_TRUE(list.Add(items["a"]));
  EXPECT_THAT(Walk(list), ElementsAre("b", "c", "a")) << "an object added again goes last";
  EXPECT_FALSE(list.Empty());
}

// What a walk over a, b, c, d visits when the visit of b changes the list, and what the next walk sees.
TEST(LiveListTest, AWalkSeesTheChangesItsVisitsMake) {
  // The walked names come from the walk during which atB ran, the next ones from a fresh walk
  // after a prune. They differ where a change is held back from the walk under way, as with an
  // added object.
  struct Case {
    const char* label;
    std::function<void(engine::LiveList<Item>&, Items&)> atB;
    std::vector<std::string> walked;
    std::vector<std::string> next;
  };
  const Case cases[] = {
      {"nothing changes", [](auto&, auto&) {}, {"a", "b", "c", "d"}, {"a", "b", "c", "d"}},
      {"a later one is removed",
       [](auto& l, auto& i) { l.Remove(i["c"]); },
       {"a", "b", "d"},
       {"a", "b", "d"}},
      {"an earlier one is removed",
       [](auto& l, auto& i) { l.Remove(i["a"]); },
       {"a", "b", "c", "d"},
       {"b", "c", "d"}},
      {"b removes itself", [](auto& l, auto& i) { l.Remove(i["b"]); }, {"a", "b", "c", "d"}, {"a", "c", "d"}},
      {"one is added",
       [](auto& l, auto& i) { l.Add(i.Make("e")); },
       {"a", "b", "c", "d"},
       {"a", "b", "c", "d", "e"}},
      {"a later one goes and comes back",
       [](auto& l, auto& i) {
         // Coming back gives c a new place at the end instead of its old one. The walk under way
         // does not reach objects added during it, so it shows a, b, d, and the next walk shows a,
         // b, d, c.
         l.Remove(i["c"]);
         l.Add(i["c"]);
       },
       {"a", "b", "d"},
       {"a", "b", "d", "c"}},
      {"a later one is destroyed", [](auto&, auto& i) { i.Destroy("c"); }, {"a", "b", "d"}, {"a", "b", "d"}},
      {"the list is cleared", [](auto& l, auto&) { l.Clear(); }, {"a", "b"}, {}},
      {"a prune inside the walk waits",
       [](auto& l, auto& i) {
         // The prune is asked for while a walk stands at b. If the entries moved up at once, c
         // would go from place 2 to place 1, and a walk going on to place 2 would miss it. The
         // expected a, b, c, d shows that nothing moves until the walk is over.
         l.Remove(i["a"]);
         l.Prune();
       },
       {"a", "b", "c", "d"},
       {"b", "c", "d"}},
  };
  for (const Case& c : cases) {
    // Built anew for each case, because the changes remove and destroy objects that the next case
    // needs.
    Items items{"a", "b", "c", "d"};
    engine::LiveList<Item> list;
    for (const char* name : {"a", "b", "c", "d"}) list.Add(items[name]);
    // The change is made while b is visited, so a is already behind the walk and c and d are still
    // ahead.
    const auto walked = Walk(list, [&](Item& item) {
      if (item.Name() == "b") c.atB(list, items);
    });
    EXPECT_THAT(walked, ElementsAreArray(c.walked)) << c.label;
    // Outside a walk the prune takes effect at once. The size check below relies on it: with c
    // destroyed, four entries were added and three must be left.
    list.Prune();
    EXPECT_THAT(Walk(list), ElementsAreArray(c.next)) << c.label;
    EXPECT_THAT(list.Items().size(), c.next.size()) << c.label;
  }
}

// Pruning without a and c moves b from place 1 to 0, d from 3 to 1 and e from 4 to 2. The lookups
// after it fail if the list still goes by the old places.
TEST(LiveListTest, APruneDropsTheDestroyedAndKeepsFindingTheRest) {
  Items items{"a", "b", "c", "d", "e"};
  engine::LiveList<Item> list;
  for (const char* name : {"a", "b", "c", "d", "e"}) list.Add(items[name]);
  items.Destroy("a");
  list.Remove(items["c"]);
  EXPECT_THAT(Walk(list), ElementsAre("b", "d", "e")) << "the destroyed is gone before any prune";
  list.Prune();
  // Those that moved up are still found where they are now.
  EXPECT_TRUE(list.Contains(items["e"]));
  EXPECT_TRUE(list.Remove(items["d"]));
  EXPECT_FALSE(list.Add(items["b"]));
  // The prune has dropped c's old entry, so c counts as new and goes behind e.
  EXPECT_TRUE(list.Add(items["c"]));
  list.Prune();
  EXPECT_THAT(Walk(list), ElementsAre("b", "e", "c"));
  // Both e and c match here, and the first in list order is returned.
  EXPECT_EQ(list.FindIf([](const Item& i) { return i.Name() != "b"; }), &items["e"]);
  EXPECT_EQ(list.FindIf([](const Item& i) { return i.Name() == "a"; }), nullptr);
}

TEST(LiveListTest, AWalkInsideAWalkSeesTheSameList) {
  Items items{"a", "b"};
  engine::LiveList<Item> list;
  list.Add(items["a"]);
  list.Add(items["b"]);
  std::vector<std::string> inner;
  // The inner walk starts while the outer one is still at a, so the prune asked for in between has
  // to wait for the outer walk. The inner walk must skip the removed a all the same.
  Walk(list, [&](Item& item) {
    if (item.Name() != "a") return;
    list.Remove(items["a"]);
    list.Prune();
    inner = Walk(list);
  });
  EXPECT_THAT(inner, ElementsAre("b"));
  // No walk is running any more, so this prune can drop a, and b must still be found afterwards.
  list.Prune();
  EXPECT_THAT(Walk(list), ElementsAre("b"));
}

}  // namespace
