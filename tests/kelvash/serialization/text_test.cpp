/*
 * Checks a text type that behaves like an optional string while equal values share one pooled
 * string. Sharing is seen through the address of the dereferenced string, and lifetime through
 * DistinctCount. That count covers the whole process, so the tests measure against a baseline
 * taken before making their own texts.
 */
#include "kelvash/serialization/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using kelvash::serialization::Text;

TEST(Text, ReadsLikeAnOptionalText) {
  const Text none;
  const Text empty("");
  const Text word(std::string("TORTUE"));
  EXPECT_FALSE(none.has_value());
  EXPECT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, "");
  EXPECT_EQ(word->size(), 6u);
  EXPECT_THROW((void)none.value(), std::bad_optional_access);
  EXPECT_EQ(none.value_or("-"), "-");
  EXPECT_EQ(word.value_or("-"), "TORTUE");

  // Each row: a text, what it is compared with, whether they are equal.
  struct Case {
    Text text;
    std::optional<std::string> other;
    bool equal;
  };
  const std::vector<Case> cases = {
      {Text(), std::nullopt, true},       {Text(), "", false},         {Text(""), std::nullopt, false},
      {Text(""), "", true},               {Text("TORTUE"), "TORTUE", true}, {Text("TORTUE"), "TORTUES", false},
      {Text("TORTUE"), "tortue", false},  {Text("TORTUE"), std::nullopt, false},
  };
  for (const auto& c : cases) {
    const std::string label = (c.text ? "\"" + *c.text + "\"" : "none") + " vs " + (c.other ? "\"" + *c.other + "\"" : "none");
    EXPECT_EQ(c.text == c.other, c.equal) << label;
    // Text against Text goes through the pooled form on both sides, so it must agree with the
    // plain comparison above, including none against an empty string.
    EXPECT_EQ(c.text == Text(c.other), c.equal) << label;
    if (c.other) {
      EXPECT_EQ(c.text == *c.other, c.equal) << label;
      EXPECT_EQ(c.text == c.other->c_str(), c.equal) << label;
      EXPECT_EQ(c.text == std::string_view(*c.other), c.equal) << label;
    } else {
      EXPECT_EQ(c.text == std::nullopt, c.equal) << label;
    }
  }
}

TEST(Text, EqualTextsAreOneCopyUntilTheLastHolderGoes) {
  const size_t before = Text::DistinctCount();
  {
    Text a("pool-test-HERISSON");
    // Built from a separate literal through another constructor, so an equal address below comes
    // from pooling and not from copying a.
    Text b(std::string_view("pool-test-HERISSON"));
    const Text c = a;
    EXPECT_EQ(&*a, &*b);
    EXPECT_EQ(&*a, &*c);
    EXPECT_EQ(Text::DistinctCount(), before + 1);
    a = Text("pool-test-RENARD");
    // Reassigning a adds RENARD, while b and c still hold HERISSON, so both count.
    EXPECT_EQ(Text::DistinctCount(), before + 2);
    // The move drops b's hold on HERISSON, which c alone now keeps alive, and leaves a with no
    // value.
    b = std::move(a);
    EXPECT_FALSE(a.has_value());
    EXPECT_EQ(*b, "pool-test-RENARD");
    b = b;  // a text assigned to itself stays
    EXPECT_EQ(*b, "pool-test-RENARD");
    EXPECT_EQ(*c, "pool-test-HERISSON");
  }
  EXPECT_EQ(Text::DistinctCount(), before);
}

TEST(Text, ManyTextsComeAndGoWithoutLosingTheOthers) {
  // Texts dropped from the middle of the pool's table must leave every other
  // one findable: making it again gives the copy still held.
  const size_t before = Text::DistinctCount();
  std::vector<Text> texts;
  for (int i = 0; i < 20000; ++i) texts.emplace_back("churn-" + std::to_string(i));
  std::vector<const std::string*> copies;
  // These point at the pooled strings, not at the vector's elements. After the resets below, the
  // even entries dangle and must not be read; only odd ones are compared.
  for (const auto& t : texts) copies.push_back(&*t);
  for (size_t i = 0; i < texts.size(); i += 2) texts[i].reset();
  // Dropping indexes 0, 2, up to 19998 removes 10000 of the 20000 texts.
  EXPECT_EQ(Text::DistinctCount(), before + texts.size() / 2);
  for (size_t i = 1; i < texts.size(); i += 2) {
    const Text again("churn-" + std::to_string(i));
    ASSERT_EQ(&*again, copies[i]) << i;
  }
  for (size_t i = 0; i < texts.size(); i += 2) {
    texts[i] = Text("churn-" + std::to_string(i));
    // Only the content is checked here, since the earlier copy was released and the new one may
    // live at any address.
    ASSERT_EQ(*texts[i], "churn-" + std::to_string(i));
  }
  EXPECT_EQ(Text::DistinctCount(), before + texts.size());
  texts.clear();
  EXPECT_EQ(Text::DistinctCount(), before);
}

TEST(Text, ThreadsMakeCopyAndDropTheSameTexts) {
  // Each thread makes, copies and drops a few texts that all threads share,
  // so some thread often drops what was the last holder while another makes
  // the same text anew.
  const size_t before = Text::DistinctCount();
  // Held throughout, so this name never loses its last holder, while threads-1 to threads-4 can
  // vanish and return.
  const Text kept("threads-0");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 20000; ++i) {
        // The offset t spreads the threads over different names: at i = 4, threads 0 to 3 make
        // threads-4, threads-0, threads-1 and threads-2, while c is threads-1 in all four.
        Text a("threads-" + std::to_string((i + t) % 5));
        Text b = a;
        Text c("threads-" + std::to_string(i % 3));
        if (b != a || *c != "threads-" + std::to_string(i % 3)) std::abort();
        b = c;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(*kept, "threads-0");
  // Joining first matters: every thread's locals are gone by now, so only kept adds to the
  // baseline.
  EXPECT_EQ(Text::DistinctCount(), before + 1);
}

}  // namespace
