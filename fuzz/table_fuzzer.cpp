// The control-table reader on any file: lines of at most 255 bytes that put
// the file back together, and fields cut at every comma, where an integer
// field always reads as parseDecimalInt of the same field's text.
#include "fieldkit/io.hpp"
#include "fieldkit/number_text.hpp"
#include "fieldkit/table.hpp"
#include "support.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Takes fields from one line until its cursor is none, and one more, which
// must be empty.
void checkFields(const fieldkit::TableLine& line)
{
    fieldkit::TableLine forInts = line;
    fieldkit::TableLine forTexts = line;
    fieldkit::FieldCursor ints(forInts);
    fieldkit::FieldCursor texts(forTexts);
    while (texts.at) {
        const std::string text = fieldkit::nextTextField(texts);
        if (text.find(',') != std::string::npos ||
            fieldkit::nextIntField(ints) != fieldkit::parseDecimalInt(text.c_str()))
            std::abort();
    }
    if (ints.at || !fieldkit::nextTextField(texts).empty() || fieldkit::nextIntField(ints) != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    fuzz::writeFile("table.csv", file);
    fieldkit::InputFile in;
    if (!in.open("table.csv"))
        std::abort();

    std::string joined;
    fieldkit::TableLine line;
    while (fieldkit::readTableLine(in, line)) {
        const std::size_t length = std::strlen(line.bytes.data());
        if (length > 255)
            std::abort();
        joined.append(line.bytes.data(), length);
        if (!fieldkit::isCommentLine(line))
            checkFields(line);
    }
    // Without zero bytes in the file, the lines are the file cut in pieces.
    if (file.find('\0') == std::string_view::npos && joined != file)
        std::abort();
    return 0;
}
