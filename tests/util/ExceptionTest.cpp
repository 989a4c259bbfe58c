/*
 * Pins down the exception classes by their visible results: the exact text each builds from its
 * constructor arguments, which of the two branches RuntimeError and LogicError it belongs to, and
 * what KELTO_CHECK stores when its condition is false.
 */
#include "Util/Exception.h"
#include "Util/Assert.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Kelto::Util;

TEST(Exception, TextsOfEveryClass)
{
    EXPECT_EQ(XAssertion("count == 1", "GPLCamFile", 151).GetText(),
              "Assertion failure at GPLCamFile: 151\ncount == 1\n");
    EXPECT_EQ(XFileOpen("/t/oval.cam", "No such file or directory").GetText(),
              "Couldn't open /t/oval.cam\nNo such file or directory\n");
    EXPECT_EQ(XFileRead("/t/oval.cam").GetText(), "Couldn't read from /t/oval.cam\n");
    EXPECT_EQ(XFileWrite("/t/oval.cam").GetText(), "Couldn't write to /t/oval.cam\n");
    EXPECT_EQ(XFileSeek("/t/oval.cam").GetText(), "Couldn't seek in /t/oval.cam\n");
    EXPECT_EQ(XFileFormat("/t/oval.cam", "GPL cam length mismatch").GetText(),
              "A possible error was found in file /t/oval.cam\nGPL cam length mismatch\n");
}

TEST(Exception, BranchesOfTheTree)
{
    // The const reference keeps the temporary alive to the end of the test, so the pointers from
    // dynamic_cast stay valid.
    const Exception& open = XFileOpen("a", "b");
    EXPECT_NE(dynamic_cast<const RuntimeError*>(&open), nullptr);
    const Exception& assertion = XAssertion("x", "f", 1);
    EXPECT_NE(dynamic_cast<const LogicError*>(&assertion), nullptr);
    EXPECT_EQ(dynamic_cast<const RuntimeError*>(&assertion), nullptr);
}

TEST(Exception, CheckRecordsConditionFileAndLine)
{
    // Two lines down is the KELTO_CHECK: a line inserted between them breaks the comparison with
    // GetLine().
    const int expectedLine = __LINE__ + 2;
    try {
        KELTO_CHECK(1 + 1 == 3);
        FAIL() << "no exception";
    } catch (const XAssertion& e) {
        EXPECT_STREQ(e.GetExpression(), "1 + 1 == 3");
        EXPECT_STREQ(e.GetFile(), "tests/util/ExceptionTest.cpp");
        EXPECT_EQ(e.GetLine(), expectedLine);
    }
}
