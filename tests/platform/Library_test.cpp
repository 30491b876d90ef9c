#include "platform/Library.h"

#include <gtest/gtest.h>

using platform::Library;

TEST(Library, LoadsAndResolvesWithTheLoadersErrorText)
{
    Library missing;
    EXPECT_FALSE(missing.load("/nonexistent/libwtclient.so"));
    EXPECT_FALSE(missing.isLoaded());
    EXPECT_TRUE(missing.errorString().contains("libwtclient.so"));
    EXPECT_EQ(missing.symbol("x"), nullptr);

    Library libc;
    ASSERT_TRUE(libc.load("libc.so.6")) << libc.errorString().toStdString();
    auto length = libc.function<size_t (*)(const char*)>("strlen");
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("Asuan"), 5u);
    EXPECT_EQ(libc.symbol("WTC_NoSuchEntry"), nullptr);
    EXPECT_TRUE(libc.errorString().contains("WTC_NoSuchEntry"));
}
