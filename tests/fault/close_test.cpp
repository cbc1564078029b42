// A write can fail as late as the close of the file (a delayed write error,
// a full disk on a network file system): the run must say so.
#include "fault/runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace blackbox;
using namespace fault;

TEST(FaultInjection, FailedCloseOfTheOutput)
{
    const Command raw2Hgt{"Raw2Hgt", {"in", "out.hfd"}, {{"in", le32({1, 2})}, {"out.hfd", "old"}}};
    const Outcome clean = run(raw2Hgt);
    // The output's close: the last close of a file open for writing.
    const auto outputClose = std::find_if(clean.calls.rbegin(), clean.calls.rend(), [](const std::string& l) {
        return l.starts_with("close w .Raw2Hgt-");
    }).base();
    ASSERT_NE(outputClose, clean.calls.begin());
    const Fault fault{"close",
        std::count_if(clean.calls.begin(), outputClose, [](const std::string& l) { return l.starts_with("close "); })};

    const Outcome r = run(raw2Hgt, fault);
    EXPECT_TRUE(faultInjected(r));
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.err, raw2HgtBanner + "Cannot write out.hfd\n");
}
