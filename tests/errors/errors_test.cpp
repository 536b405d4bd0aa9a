#include "base/errors.h"
#include "base/result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace errors_test {

struct MessageCase {
    int code;
    const char* text;
    bool retry;
};

const MessageCase kMessages[] = {
    {0, "Device Not Responding", false},
    {-26, "User abort", false},
    {-25, "Unable to probe, bad device or device locked (-25)", true},
    {-24, "Device missing or unknown device (-24)", true},
    {-23, "Bad device, select the correct type (-23)", true},
    {-22, "Blank check error (-22)", false},
    {-21, "Write error (-21)", false},
    {-20, "I2CBus Stop condition error (bad timing?) (-20)", false},
    {-19, "Timeout on the bus (-19)", false},
    {-18, "Programmer board not found (-18)", false},
    {-17, "I/O access denied. You must be root to perform I/O (-17)", false},
    {-16, "Communication port not available (-16)", false},
    {-15, "Hardware error, is the board properly connected? (-15)", false},
    {-14, "Hardware error, is the board properly connected? (-14)", false},
    {-13, "Missing device (-13)", true},
    {-12, "Missing Acknowledge from the device (-12)", false},
    {-11, "Bus busy or hardware error (-11)", false},
    {-9, "Operation not supported (-9)", false},
    {-2, "Bad parameters", true},
    {-27, "Device Not Responding", false},
    // Codes without a message of their own.
    {-1, "Error n.-1", false},
    {-10, "Error n.-10", false},
    {-50, "Error n.-50", false},
    {1, "Error n.1", false},
    {-2147483647 - 1, "Error n.-2147483648", false},
};

TEST(DescribeResult, EachCodeHasItsMessageAndKind)
{
    for (const MessageCase& c : kMessages) {
        SCOPED_TRACE(c.code);
        const ErrorMessage m = DescribeResult(c.code);
        EXPECT_EQ(m.text, c.text);
        EXPECT_EQ(m.retry, c.retry);
        EXPECT_EQ(m.title, c.retry ? "Alert" : "Notice");
    }
}

TEST(DescribeResult, RetryIsOfferedForExactlyFiveCodes)
{
    for (int code = -60; code <= 5; ++code)
        EXPECT_EQ(DescribeResult(code).retry,
                  code == -2 || code == -13 || code == -23 || code == -24 || code == -25)
            << code;
}

TEST(DescribeResult, FallbackStandsOnlyForCodesWithoutAMessage)
{
    EXPECT_EQ(DescribeResult(-10, "Write failed").text, "Write failed");
    EXPECT_FALSE(DescribeResult(-10, "Write failed").retry);
    EXPECT_EQ(DescribeResult(-10, nullptr).text, "Error n.-10");
    EXPECT_EQ(DescribeResult(0, "Write failed").text, "Device Not Responding");
    EXPECT_EQ(DescribeResult(-2, "anything").text, "Bad parameters");
    EXPECT_TRUE(DescribeResult(-2, "anything").retry);
    EXPECT_EQ(DescribeResult(-13, "x").text, "Missing device (-13)");
    // An empty fallback would show an empty notice.
    EXPECT_EQ(DescribeResult(-44, "").text, "Error n.-44");
}

TEST(DescribeResult, FallbackIsShownLiterally)
{
    EXPECT_EQ(DescribeResult(-5, "100% %d %s %n done").text, "100% %d %s %n done");
}

TEST(DescribeResult, LongTextsAreCutTo255Characters)
{
    const std::string exact(255, 'a');
    EXPECT_EQ(DescribeResult(-40, exact.c_str()).text, exact);
    const std::string longer(1000, 'b');
    EXPECT_EQ(DescribeResult(-40, longer.c_str()).text, std::string(255, 'b'));

    // 254 ASCII bytes then a two-byte character: the character is dropped whole.
    const std::string utf8 = std::string(254, 'c') + "\xC3\xA9" + "tail";
    EXPECT_EQ(DescribeResult(-40, utf8.c_str()).text, std::string(254, 'c'));
}

TEST(Result, CarriesItsCodeAndTheReasonGivenWhereItWasMade)
{
    const Result ok;
    EXPECT_TRUE(ok.Ok());
    EXPECT_EQ(ok.Value(), 0);
    EXPECT_EQ(ok.WithReason("Test Ok"), "Test Ok");

    const Result refused = Result::FromErrno(E2ERR_PORTNOTAVAILABLE, "/dev/ttyS2", -EACCES);
    EXPECT_TRUE(refused.Failed());
    EXPECT_EQ(refused.Value(), -16);
    EXPECT_EQ(refused.WithReason(DescribeResult(refused.Value()).text),
              "Communication port not available (-16)\n/dev/ttyS2: Permission denied");
    EXPECT_EQ(Result::FromErrno(E2ERR_PORTNOTAVAILABLE, "/dev/parport0", ENOENT).Reason(),
              "/dev/parport0: No such file or directory");
    EXPECT_EQ(Result::FromErrno(E2ERR_IOACCESSDENIED, "", EPERM).Reason(), "Operation not permitted");
    // No errno, no reason: the code alone.
    EXPECT_EQ(Result::FromErrno(E2ERR_BUSBUSY, "/dev/ttyS2", 0).Reason(), "");

    // A count never stands in for the code: a failure is whatever its number is.
    EXPECT_EQ(CodeOf(512), E2ERR_OK);
    EXPECT_EQ(CodeOf(0), E2ERR_OK);
    EXPECT_EQ(CodeOf(-12), E2ERR_NOACK);
}

}  // namespace errors_test
