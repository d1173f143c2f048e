/*
 * Checks that DataString handles its content by length and not by a terminating zero, and that
 * copies own their bytes.
 */
#include "instrument/io/DataString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::string Bytes(const DataString& d)
{
    // GetData is not used for an empty string, so the helper does not depend on what it returns
    // then.
    return d.GetLength() ? std::string(reinterpret_cast<const char*>(d.GetData()), d.GetLength())
                         : std::string();
}
} // namespace

TEST(DataString, AppendsPiecesInOrder)
{
    std::vector<char> a(1024, 'a'), b(1024, 'b'), c(17, 'c');
    DataString d;
    d.Append(a.data(), 1024);
    d.Append(b.data(), 1024);
    d.Append(c.data(), 17);
    // 1024 + 1024 + 17 bytes, so the last valid index is 2064.
    ASSERT_EQ(d.GetLength(), 2065);
    EXPECT_EQ(*d.ByteAt(0), 'a');
    EXPECT_EQ(*d.ByteAt(1024), 'b');
    EXPECT_EQ(*d.ByteAt(2064), 'c');
}

TEST(DataString, EmptyAppendsClearsAndSelfAssignment)
{
    DataString d("xy\0z", 4);
    d.Append("q", 0);
    EXPECT_EQ(Bytes(d), std::string("xy\0z", 4));

    DataString empty;
    empty.Clear();
    EXPECT_EQ(empty.GetLength(), 0);
    empty.Append("abc", 3);
    EXPECT_EQ(Bytes(empty), "abc");

    d.Assign(d);
    EXPECT_EQ(Bytes(d), std::string("xy\0z", 4));
    // Source and target are the same object here, so growing the buffer must not lose the bytes
    // still to be copied.
    d.Append(d);
    EXPECT_EQ(Bytes(d), std::string("xy\0zxy\0z", 8));
}

TEST(DataString, SizedIsZeroFilledAndCopiesAreDeep)
{
    DataString zeros(3);
    EXPECT_EQ(Bytes(zeros), std::string(3, '\0'));

    DataString a("abc", 3);
    DataString b(a);
    a.Clear();
    EXPECT_EQ(Bytes(b), "abc");
    DataString c;
    c = b;
    b.Append("d", 1);
    EXPECT_EQ(Bytes(c), "abc");
}
