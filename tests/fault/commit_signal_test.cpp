// A signal at the commit point: one that is pending just before the rename
// ends the run by it with the old output in place; one that arrives once the
// rename has replaced the output comes too late, and the run exits 0.
#include "fault/runner.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

using namespace blackbox;
using namespace fault;

TEST(CommitSignal, BeforeTheRenameEndsTheRunAfterItComesTooLate)
{
    const Command raw2Hgt{"Raw2Hgt", {"in", "out.hfd"}, {{"in", le32({1, 2})}, {"out.hfd", "old"}}};
    const Outcome clean = run(raw2Hgt);
    ASSERT_EQ(clean.code, 0);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal));
        const Outcome before = run(raw2Hgt, {.signal = signal, .signalAt = "before-rename"});
        EXPECT_EQ(before.signal, signal) << "ended by the signal";
        EXPECT_EQ(before.files, raw2Hgt.given) << "the old output, no temporary file";

        const Outcome after = run(raw2Hgt, {.signal = signal, .signalAt = "after-rename"});
        EXPECT_EQ(after.code, 0);
        EXPECT_EQ(after.err, clean.err);
        EXPECT_EQ(after.files, clean.files) << "the new output, no temporary file";
    }
}
