// A plan file read: what it may say, and each way it can be wrong named.

#include "module_test/test_plan.h"

#include <gtest/gtest.h>

namespace {

// ReadTestPlan returns a variant: the plan, or a QString with the reason it was refused. A step
// may be a bare name or an object with settings, and both forms mix in one list.
TEST(TestPlan, AFileTunesTheStepsItNames) {
    const auto read = ReadTestPlan(R"({"version": "VC0706 1.00", "video_lines": 625,
        "steps": ["reset", {"step": "pictures", "sizes": ["160x120", "640x480"]},
                  {"step": "motion", "source": false},
                  {"step": "compression", "value": 64, "limit_seconds": 2.5},
                  {"step": "rate", "baud": 57600}]})");
    // The streamed std::get<QString> runs only when the assertion fails, which is when the variant
    // holds the text; on a plan it would throw.
    ASSERT_TRUE(std::holds_alternative<TTestPlan>(read)) << std::get<QString>(read).toStdString();
    const TTestPlan& plan = std::get<TTestPlan>(read);
    EXPECT_EQ(plan.ExpectedVersion, QStringLiteral("VC0706 1.00"));
    EXPECT_EQ(plan.VideoLines, 625);
    ASSERT_EQ(plan.Steps.size(), 5);
    EXPECT_EQ(plan.Steps[0].Kind, TStepKind::Reset);
    // A step that gives no limit gets the default of its kind, while "limit_seconds" replaces it,
    // as the 2.5 of the compression step shows.
    EXPECT_EQ(plan.Steps[0].LimitSeconds, DefaultResetLimitSeconds);
    EXPECT_EQ(plan.Steps[1].Sizes, (QList<Vc0706::TPictureSize>{{160, 120}, {640, 480}}));
    EXPECT_FALSE(plan.Steps[2].MotionSource);
    EXPECT_EQ(plan.Steps[2].LimitSeconds, DefaultMotionLimitSeconds);
    EXPECT_EQ(plan.Steps[3].Compression, 64);
    EXPECT_EQ(plan.Steps[3].LimitSeconds, 2.5);
    EXPECT_EQ(plan.Steps[4].Baud, 57600);

    // Without steps, the built-in ones with the file's expectations.
    const auto bare = ReadTestPlan(R"({"version": "VC0703 1.00"})");
    ASSERT_TRUE(std::holds_alternative<TTestPlan>(bare));
    EXPECT_EQ(std::get<TTestPlan>(bare).Steps.size(), BuiltInPlan().Steps.size());
}

TEST(TestPlan, EachFaultIsNamed) {
    // Reason is only a part of the expected message, so wording around it may change. Steps are
    // counted from 1: "dance" is the second entry and is reported as step 2.
    const struct {
        const char* Json;
        const char* Reason;
    } cases[] = {
        {"{", "not JSON"},
        {"[]", "not a JSON object"},
        {R"({"steps": []})", "\"steps\" must be a list of steps, not empty"},
        {R"({"stpes": ["reset"]})", "unknown key \"stpes\""},
        {R"({"steps": ["reset", "dance"]})", "step 2: \"dance\" is no step"},
        {R"({"steps": ["tv", "tv"]})", "step 2: \"tv\" comes twice"},
        {R"({"steps": [{"step": "tv", "value": 1}]})", "step 1: tv takes no \"value\""},
        {R"({"steps": [{"step": "pictures", "sizes": ["800x600"]}]})",
         "step 1: \"sizes\": \"800x600\" is not 640x480"},
        {R"({"steps": [{"step": "compression", "value": 256}]})", "must be a byte"},
        {R"({"steps": [{"step": "rate", "baud": 14400}]})", "\"baud\" must be 9600"},
        {R"({"steps": [{"step": "reset", "limit_seconds": 0}]})", "\"limit_seconds\" must be"},
        {R"({"video_lines": 600})", "\"video_lines\" must be 525 or 625"},
    };
    // A case that wrongly yields a plan ends the test, because there is no text to read; a wrong
    // text is reported and the loop goes on.
    for (const auto& c : cases) {
        const auto read = ReadTestPlan(c.Json);
        ASSERT_TRUE(std::holds_alternative<QString>(read)) << c.Json;
        EXPECT_TRUE(std::get<QString>(read).contains(QLatin1String(c.Reason)))
            << c.Json << ": " << std::get<QString>(read).toStdString();
    }
}

}  // namespace
