#include "core/record_file.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(RecordFile, WritesCompactMembersInOrderAndReadsThemBack) {
  const std::vector<SentRecord> records = {
      {"/home/u/Shot 1.png", 1799999999.123456789, 2048, 1800000000.5},
      {"/home/u/\u622a\u56fe \"q\".png", 0.1, 0, 1e-7},
  };
  const auto json = encodeRecords(records);
  ASSERT_TRUE(json);
  EXPECT_EQ(decodeRecords(*json), records);  // every double reads back the same
  EXPECT_EQ(encodeRecords({{"/a/b.png", 1.5, 7, 2.25}}),
            R"([{"path":"/a/b.png","modified":1.5,"size":7,"sentAt":2.25}])");
  EXPECT_FALSE(encodeRecords({{"/a/\xff.png", 1, 1, 1}}));  // JSON cannot carry the name
}

TEST(RecordFile, ReaderIsLenientAboutFormButRequiresAllFourMembers) {
  const auto good = decodeRecords(
      R"( [ {"sentAt": 5, "size": 7.0, "extra": [1,{}], "modified": 1e3, "path": "\/a\/b.png"} ] )");
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, (std::vector<SentRecord>{{"/a/b.png", 1000, 7, 5}}));
  EXPECT_EQ(decodeRecords("[]"), std::vector<SentRecord>{});
  // A member named twice takes its last value; nested members of other names never count.
  const auto nested = decodeRecords(
      R"([{"path":{},"x":{"path":"/wrong","size":1},"path":"/a","modified":1,"size":2,)"
      R"("y":[[{"sentAt":9}]],"sentAt":3,"size":4}])");
  EXPECT_EQ(nested, (std::vector<SentRecord>{{"/a", 1, 4, 3}}));

  const char* bad[] = {
      "",
      "{}",
      "null",
      "[1]",
      R"([{"path":"/a","modified":1,"size":2}])",  // no sentAt
      R"([{"path":"/a","modified":1,"size":2,"sentAt":null}])",
      R"([{"path":"/a","modified":"1","size":2,"sentAt":3}])",
      R"([{"path":"/a","modified":1,"size":2.5,"sentAt":3}])",
      R"([{"path":"/a","modified":1,"size":9223372036854775808,"sentAt":3}])",
      R"([{"path":7,"modified":1,"size":2,"sentAt":3}])",
      R"([{"path":"/a","modified":1,"size":2,"sentAt":3},{"path":"/b"}])",  // one bad element
      "[{\"path\":\"/\xff\",\"modified\":1,\"size\":2,\"sentAt\":3}]",      // not UTF-8
      R"([{"path":"/a","modified":1,"size":2,"sentAt":3}] trailing)",
      R"([{"path":"/a","modified":1e400,"size":2,"sentAt":3}])",  // no writer could write it back
      R"([{"path":"/a","modified":1,"size":2,"sentAt":3,"path":[]}])",  // the last one counts
      R"([[{"path":"/a","modified":1,"size":2,"sentAt":3}]])",
      R"([{"path":"/a","modified":1,"size":2,"sentAt":3}, 1])",
      R"("[]")",
  };
  for (const char* text : bad) EXPECT_FALSE(decodeRecords(text)) << text;
}

}  // namespace
}  // namespace tavrin
