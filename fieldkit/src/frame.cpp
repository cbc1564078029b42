#include "fieldkit/frame.hpp"

#include "fieldkit/settings_report.hpp"

#include <cstdio>
#include <cstring>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace fieldkit {
namespace {

// Prints a text that holds one "%s" with `name` in its place.
void printWithName(std::FILE* stream, const char* text, const char* name)
{
    std::string_view t(text);
    auto at = t.find("%s");
    std::fwrite(t.data(), 1, at, stream);
    std::fputs(name, stream);
    auto rest = t.substr(at + 2);
    std::fwrite(rest.data(), 1, rest.size(), stream);
}

// The program's own banner line, then the version of the suite it belongs to.
void printVersion(const char* banner)
{
    std::string_view b(banner);
    std::string_view firstLine = b.substr(0, b.find('\n'));
    std::fwrite(firstLine.data(), 1, firstLine.size(), stdout);
    std::fputs("\nfieldkit " FIELDKIT_VERSION "\n", stdout);
}

bool openFile(Invocation& inv, const FileRole& role, std::size_t index)
{
    const char* name = inv.names[index];
    return role.access == Access::read ? inv.inputs[index].open(name) : inv.output.open(name);
}

// Closes the files in reverse order; false if the output could not be
// written or closed.
bool closeFiles(Invocation& inv, std::span<const FileRole> files)
{
    bool written = true;
    for (std::size_t i = files.size(); i-- > 0;) {
        if (files[i].access == Access::read)
            inv.inputs[i].close();
        else if (!inv.output.close())
            written = false;
    }
    return written;
}

const char* outputName(const Invocation& inv, std::span<const FileRole> files)
{
    for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i].access == Access::write)
            return inv.names[i];
    return "";
}

} // namespace

int runProgram(const ProgramRow& row, Conversion convert, int argc, char** argv)
{
#ifdef _WIN32
    // Output bytes are the same on every host: no CR is added before LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const char* invokedAs = argc > 0 && argv[0] ? argv[0] : "";
    std::span<char* const> arguments(argv + (argc > 0 ? 1 : 0), argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);

    if (arguments.size() == 1 && std::strcmp(arguments[0], "--help") == 0) {
        printWithName(stdout, row.usage, invokedAs);
        std::fputs(row.synopsis, stdout);
        std::fputs(row.help, stdout);
        if (!row.settings.empty())
            printSettingsTable(row.settingsFile, row.settings);
        return exitOk;
    }
    // Like --help, but an input may follow.
    if (row.settingsReport && !arguments.empty() && arguments.size() <= 2 &&
        std::strcmp(arguments[0], "--settings") == 0)
        return row.settingsReport(arguments.size() == 2 ? arguments[1] : nullptr);
    if (arguments.size() == 1 && std::strcmp(arguments[0], "--version") == 0) {
        printVersion(row.banner);
        return exitOk;
    }

    if (row.bannerAt == BannerAt::beforeArgumentCheck)
        std::fputs(row.banner, stderr);

    Invocation inv;
    for (std::size_t i = 0; i < row.files.size(); ++i)
        inv.names[i] = row.files[i].defaultName;

    auto count = static_cast<long long>(arguments.size());
    if (count < row.minArguments || count > row.maxArguments) {
        printWithName(stdout, row.usage, invokedAs);
        return exitUsage;
    }
    inv.arguments = arguments;
    for (std::size_t i = 0; i < row.files.size() && i < arguments.size(); ++i)
        inv.names[i] = arguments[i];

    if (row.bannerAt == BannerAt::afterArgumentCheck)
        std::fputs(row.banner, stderr);

    for (std::size_t i = 0; i < row.files.size(); ++i) {
        if (!openFile(inv, row.files[i], i)) {
            std::fprintf(stderr, "Cannot open %s\n", inv.names[i]);
            std::fflush(stdout);
            return row.files[i].cannotOpen;
        }
    }

    int code = exitOk;
    bool written = true;
    try {
        code = convert(inv);
    } catch (const WriteFailure&) {
        written = false;
    }
    std::fflush(stdout);
    if (!closeFiles(inv, row.files))
        written = false;
    if (!written) {
        std::fprintf(stderr, "Cannot write %s\n", outputName(inv, row.files));
        code = exitIncomplete;
    }
    return code;
}

} // namespace fieldkit
