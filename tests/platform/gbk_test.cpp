/*
 * Checks that GBK encoding and decoding undo each other and that both report what they cannot
 * convert, while fromGbk puts in a replacement character instead.
 */
#include <gtest/gtest.h>

#include "platform/gbk.h"

namespace {

TEST(Gbk, RoundTripAndErrors) {
    const QString text = QStringLiteral("本测试结果纯属娱乐 ok");
    const auto bytes = encodeGbk(text);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->left(2), QByteArray("\xB1\xBE"));  // 本
    EXPECT_EQ(decodeGbk(*bytes), text);
    EXPECT_FALSE(decodeGbk(QByteArray("\xB1")).has_value());  // truncated
    EXPECT_FALSE(encodeGbk(QStringLiteral("\U0001F600")).has_value());
    EXPECT_EQ(fromGbk(QByteArray("a\xB1")), QStringLiteral("a\uFFFD"));
}

}  // namespace
