#include "fieldkit/io.hpp"

#include "scratch_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

using namespace fieldkit;

// Every byte arrives in order, whatever mix of calls carries it: small
// writes, claims, writes of a block and of several; below the size where a
// second thread takes over the writing, and well past it.
TEST(OutputFile, EveryByteArrivesInOrderBelowAndPastTheSecondThreadsMark)
{
    const std::size_t pieces[] = {1, 12, 4096, ioBlockBytes - 5, ioBlockBytes, 3 * ioBlockBytes + 7, 700000};
    for (const std::size_t total : {std::size_t{300000}, writeBehindBytes + 1, 5 * writeBehindBytes + 3}) {
        SCOPED_TRACE(total);
        std::string data(total, '\0');
        for (std::size_t i = 0; i < total; ++i)
            data[i] = static_cast<char>((i * 2654435761u) >> 13);
        ScratchFile file("");
        OutputFile out;
        ASSERT_TRUE(out.open(file.name().c_str()));
        for (std::size_t at = 0, step = 0; at < total; ++step) {
            const std::size_t k = std::min(pieces[step % std::size(pieces)], total - at);
            if (step % 2 == 1 && k <= ioBlockBytes)
                std::copy_n(data.data() + at, k, out.claim(k));
            else
                out.write(data.data() + at, k);
            at += k;
        }
        EXPECT_TRUE(out.close());
        std::ifstream in(file.name(), std::ios::binary);
        const std::string written{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(written.size(), total);
        EXPECT_TRUE(written == data) << "the bytes differ";
    }
}
