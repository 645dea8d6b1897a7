#include "Memo.h"

#include <gtest/gtest.h>

TEST(Memo, HoldsWindows1250BytesWithCrLf) {
    TMemo memo;
    int changes = 0;
    QObject::connect(&memo, &TMemo::changed, [&] { ++changes; });
    memo.setBytes("a\xB9\r\nb");
    EXPECT_EQ(memo.bytes(), "a\xB9\r\nb");
    EXPECT_EQ(memo.length(), 5);
    EXPECT_EQ(changes, 1);
    memo.setBytes("a\xB9\r\nb");
    EXPECT_EQ(changes, 1);
    memo.clearSilently();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(memo.length(), 0);
}
