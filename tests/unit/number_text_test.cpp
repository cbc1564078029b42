#include "fieldkit/number_text.hpp"

#include <gtest/gtest.h>

using fieldkit::parseDecimalInt;

TEST(ParseDecimalInt, ReadsTheLeadingDecimalInteger)
{
    struct Row {
        const char* text;
        std::int32_t value;
    };
    const Row rows[] = {
        {"  12", 12},
        {"-3abc", -3},
        {"1.5", 1},
        {"+7", 7},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"+-1", 0},
        {"4294967297", 1},         // 2^32 + 1 wraps
        {"2147483648", INT32_MIN}, // 2^31 wraps to the most negative value
        {"-2147483648", INT32_MIN},
        {"4294967295", -1},
        {"\t\n\v\f\r 9", 9}, // 0x09 to 0x0D and blank are white space
        {"\xA0"
         "5",
            0},     // no byte from 0x80 up is white space
        {"- 5", 0}, // no white space after the sign
        {"007", 7},
        {"12,34", 12},
    };
    for (const auto& r : rows)
        EXPECT_EQ(parseDecimalInt(r.text), r.value) << '"' << r.text << '"';
}
