// The compact string table behind the rank maps, the stem set and the
// gazetteer.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/strtable.hpp"

namespace halvex {
namespace {

TEST(StringTable, NumbersEntriesInInsertionOrderAcrossGrowth) {
  StringTable t;  // no reserve: grows many times
  std::vector<std::string> words;
  for (int i = 0; i < 5000; ++i) words.push_back("w" + std::to_string(i * 7919));
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto in = t.insert(words[i]);
    ASSERT_TRUE(in.added) << words[i];
    ASSERT_EQ(in.entry, static_cast<std::int32_t>(i));
  }
  EXPECT_EQ(t.size(), words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    ASSERT_EQ(t.find(words[i]), static_cast<std::int32_t>(i)) << words[i];
    ASSERT_EQ(t.at(static_cast<std::int32_t>(i)), words[i]);
  }
  // A repeat gives the first entry back and adds nothing.
  const auto again = t.insert(words[1234]);
  EXPECT_FALSE(again.added);
  EXPECT_EQ(again.entry, 1234);
  EXPECT_EQ(t.size(), words.size());
}

TEST(StringTable, EdgeKeys) {
  StringTable t(4);
  EXPECT_EQ(t.find("x"), StringTable::kAbsent);
  EXPECT_TRUE(t.insert("").added);  // the empty string is a key like any other
  EXPECT_TRUE(t.insert("کتاب").added);
  EXPECT_TRUE(t.insert("کتا").added);  // a prefix is a different key
  EXPECT_EQ(t.find(""), 0);
  EXPECT_EQ(t.find("کتاب"), 1);
  EXPECT_EQ(t.find("کتا"), 2);
  EXPECT_FALSE(t.contains("کت"));
  const std::string huge(70000, 'a');
  EXPECT_EQ(t.insert(huge).entry, StringTable::kAbsent);
  EXPECT_FALSE(t.contains(huge));
  t.shrink_to_fit();
  EXPECT_EQ(t.find("کتاب"), 1);
}

}  // namespace
}  // namespace halvex
