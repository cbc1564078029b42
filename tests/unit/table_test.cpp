/*
 * Covers the table reader. readTableLine cuts a file into pieces of at most 255 bytes held in a
 * fixed buffer, and isCommentLine looks only at a piece's first byte. A FieldCursor walks
 * comma-separated fields with nextIntField and nextTextField, and its at pointer becomes null once
 * the last field has been read. linesOf feeds a whole file through an InputFile, while lineOf
 * fills a TableLine buffer directly, bypassing the reader.
 */
#include "fieldkit/table.hpp"

#include "scratch_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace fieldkit;

namespace {

// Every line of a table file, each up to the zero byte that ends its text.
std::vector<std::string> linesOf(const std::string& file)
{
    ScratchFile f(file);
    InputFile in;
    // EXPECT rather than ASSERT because the helper returns a value; after a failed open the loop
    // still runs and returns whatever it reads.
    EXPECT_TRUE(in.open(f.name().c_str()));
    std::vector<std::string> lines;
    TableLine line;
    while (readTableLine(in, line))
        lines.emplace_back(line.bytes.data());
    return lines;
}

// A line buffer holding `text` (at most 255 bytes), as readTableLine leaves it.
TableLine lineOf(const std::string& text)
{
    TableLine line;
    // At most size - 1 bytes are copied, keeping the last byte for the zero that ends the text;
    // copy itself adds no zero.
    text.copy(line.bytes.data(), line.bytes.size() - 1);
    return line;
}

} // namespace

TEST(ReadTableLine, CutsTheFileIntoLinesAsStored)
{
    using Lines = std::vector<std::string>;
    const std::string a254(254, 'a');
    const std::string b255(255, 'b');
    struct Row {
        const char* name;
        std::string file;
        Lines lines;
    };
    const Row rows[] = {
        {"empty file: no line", "", {}},
        {"CR before LF is kept", "1,2\r\n3\r\n", {"1,2\r\n", "3\r\n"}},
        {"last line without LF", "x\ny", {"x\n", "y"}},
        {"blank lines are lines", "\n\n", {"\n", "\n"}},
        {"254 bytes and LF arrive whole", a254 + "\nz", {a254 + "\n", "z"}},
        {"300 bytes arrive as 255 then 45", b255 + std::string(44, 'c') + "\n", {b255, std::string(44, 'c') + "\n"}},
        {"255 bytes and LF: the LF alone", b255 + "\n", {b255, "\n"}},
        {"a zero byte ends the text, not the line", std::string("ab\0cd\nef\n", 9), {"ab", "ef\n"}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(linesOf(r.file), r.lines) << r.name;
}

TEST(ReadTableLine, CommentsBeginWithHashInTheFirstByteOnly)
{
    // The fourth line is 255 bytes of 'a', then "#tail\n"; that second piece begins with '#' and
    // counts as a comment.
    ScratchFile f("# note\n #x\na#\n" + std::string(255, 'a') + "#tail\n");
    InputFile in;
    ASSERT_TRUE(in.open(f.name().c_str()));
    TableLine line;
    std::vector<bool> comments;
    while (readTableLine(in, line))
        comments.push_back(isCommentLine(line));
    // The piece after 255 bytes of an over-long line is tested on its own.
    EXPECT_EQ(comments, (std::vector<bool>{true, false, false, false, true}));
}

TEST(TableFields, IntegerFields)
{
    // "-3abc" stops at the first non-digit, ",," holds an empty field, and the last field " 7
    // \r\n" ends the line.
    TableLine line = lineOf(" 12,-3abc,,\n, 7 \r\n");
    FieldCursor cursor(line);
    EXPECT_EQ(nextIntField(cursor), 12);
    EXPECT_EQ(nextIntField(cursor), -3);
    EXPECT_EQ(nextIntField(cursor), 0) << "empty field";
    EXPECT_EQ(nextIntField(cursor), 0) << "a field of only a line feed";
    EXPECT_EQ(nextIntField(cursor), 7) << "CR and LF end the last number";
    // Reading the last field sets at to null.
    EXPECT_EQ(cursor.at, nullptr);
}

TEST(TableFields, TextFieldsKeepBlanksAndLineEnds)
{
    TableLine line = lineOf(" a b ,,x.tga\r\n");
    FieldCursor cursor(line);
    EXPECT_EQ(nextTextField(cursor), " a b ");
    EXPECT_EQ(nextTextField(cursor), "");
    EXPECT_EQ(nextTextField(cursor), "x.tga\r\n");
}

TEST(TableFields, FieldsPastTheLastReadAsEmpty)
{
    struct Row {
        const char* name;
        std::string text;
        int fieldsPresent;
    };
    const Row rows[] = {
        {"blank line", "\n", 1},
        {"empty buffer", "", 1},
        {"two fields", "4,5\n", 2},
        {"a zero byte hides the commas after it", std::string("4\0,5,6\n", 7), 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TableLine line = lineOf(r.text);
        FieldCursor cursor(line);
        for (int i = 0; i < r.fieldsPresent; ++i)
            nextTextField(cursor);
        // The cursor is already spent; further reads give 0 or "" and leave it null.
        ASSERT_EQ(cursor.at, nullptr);
        EXPECT_EQ(nextIntField(cursor), 0);
        EXPECT_EQ(nextTextField(cursor), "");
        EXPECT_EQ(nextIntField(cursor), 0);
        EXPECT_EQ(cursor.at, nullptr);
    }
}
