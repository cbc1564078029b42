// HgtMake: fixed header, N/D factor, unsigned division, low 16 bits.
#include "blackbox/harness.hpp"

#include <gtest/gtest.h>

using namespace blackbox;

namespace {

// The fixed header that every HgtMake output starts with: 256 x 256 and the spacing bytes that
// gridPeek's cases read as 500.
const std::string header = hex("00 01 00 00 00 01 00 00 00 00 00 00 00 40 7F 40");

std::string created(int n) { return std::to_string(n) + " Height entries created\n"; }

// HgtMake on `input` with the given factor argument.
Case factorCase(const std::string& name, const std::string& factor, const std::string& input, const std::string& body,
    const std::string& err = "")
{
    // Each 4 input bytes form one value, so the expected count drops any trailing 1 to 3 bytes.
    // The output is the fixed header followed by `body`.
    return {name, "HgtMake", {"in", "out.hfd", factor}, {{"in", input}}, created(static_cast<int>(input.size() / 4)),
        hgtMakeBanner + err, 0, {{"out.hfd", header + body}}};
}

} // namespace

// With only the input named, the output goes to out.hfd at factor 1/1. There 65541 keeps its low
// 16 bits, 5, and -10 becomes F6 FF, both counted as wrapped. Arguments past the third are
// ignored, so factor 3 turns 2 into 6.
TEST(HgtMake, DefaultsAndTrailingBytes)
{
    const Case cases[] = {
        {"only in_file: out.hfd, factor 1/1", "HgtMake", {"in"}, {{"in", le32({65536 + 5, 0xFFFFFFF6})}}, created(2),
            hgtMakeBanner + wrapped(2), 0, {{"out.hfd", header + hex("05 00 F6 FF")}}},
        {"empty input", "HgtMake", {"in", "o.hfd"}, {{"in", ""}}, created(0), hgtMakeBanner, 0, {{"o.hfd", header}}},
        {"6 bytes: one value", "HgtMake", {"in", "o.hfd"}, {{"in", le32({7}) + "\x01\x02"}}, created(1), hgtMakeBanner,
            0, {{"o.hfd", header + le16({7})}}},
        {"arguments after the third are ignored", "HgtMake", {"in", "o.hfd", "3", "x", "y"}, {{"in", le32({2})}},
            created(1), hgtMakeBanner, 0, {{"o.hfd", header + le16({6})}}},
    };
    for (const auto& c : cases)
        check(c);
}

// Each value is multiplied by N modulo 2^32, then divided by D as unsigned. So -10 is 4294967286:
// half of it is 0x7FFFFFFB, leaving FB FF, and a third is 0x55555552, leaving 52 55. N and D are
// read as leading integers after blanks and a sign, so 1.5 gives 1 and an empty N gives 0, and
// only the first slash splits.
TEST(HgtMake, FactorScalesWithUnsignedDivision)
{
    const Case cases[] = {
        factorCase("3/2", "3/2", le32({10}), le16({15})),
        factorCase("1/2 of 7", "1/2", le32({7}), le16({3})),
        factorCase("1/2 of -10: unsigned", "1/2", le32({0xFFFFFFF6}), hex("FB FF"), wrapped(1)),
        factorCase("1/3 of -10: unsigned", "1/3", le32({0xFFFFFFF6}), hex("52 55"), wrapped(1)),
        factorCase("-1", "-1", le32({10}), hex("F6 FF"), wrapped(1)),
        factorCase("5", "5", le32({3}), le16({15})),
        factorCase("/4: N is 0", "/4", le32({10, 99}), le16({0, 0})),
        factorCase("1.5: text after digits ignored", "1.5", le32({9}), le16({9})),
        factorCase("1/2/3: first slash splits", "1/2/3", le32({9}), le16({4})),
        factorCase(" +2/ 1: blanks and sign", " +2/ 1", le32({9}), le16({18})),
        factorCase("product wraps modulo 2^32", "65536", le32({65537}), le16({0}), wrapped(1)),
        factorCase("result wraps to 16 bits", "1", le32({0x12345678}), le16({0x5678}), wrapped(1)),
        factorCase("empty input with 2/0", "2/0", "", ""),
    };
    for (const auto& c : cases)
        check(c);
}

// A zero or unreadable denominator is caught only when the first value is about to be divided.
// With fewer than 4 bytes the header is still written and the exit code is 0; otherwise the run
// stops with code 4.
TEST(HgtMake, ZeroDenominatorStopsBeforeTheFirstValue)
{
    const Case cases[] = {
        {"2/0", "HgtMake", {"in", "o.hfd", "2/0"}, {{"in", le32({1, 2})}}, "",
            hgtMakeBanner + "Bad factor 2/0: denominator is 0\n", 4, {}},
        {"2/x", "HgtMake", {"in", "o.hfd", "2/x"}, {{"in", le32({1})}}, "",
            hgtMakeBanner + "Bad factor 2/x: denominator is 0\n", 4, {}},
        {"2/ with only 3 bytes: nothing to divide", "HgtMake", {"in", "o.hfd", "2/"}, {{"in", "abc"}}, created(0),
            hgtMakeBanner, 0, {{"o.hfd", header}}},
    };
    for (const auto& c : cases)
        check(c);
}
