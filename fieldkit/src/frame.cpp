#include "fieldkit/frame.hpp"

#include "fieldkit/platform.hpp"
#include "fieldkit/settings.hpp"
#include "fieldkit/settings_report.hpp"

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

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

// The program's name: the first word of its banner.
std::string programName(const ProgramRow& row)
{
    std::string_view b(row.banner);
    return std::string(b.substr(0, b.find(' ')));
}

// Flushes standard output; false when anything printed there was lost.
bool standardOutputWorks() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

// The exit code of a run that printed only on standard output (--help,
// --version, the usage text): a lost text turns success into exit 4.
int endPrinting(int code)
{
    if (standardOutputWorks())
        return code;
    std::fputs("Cannot write standard output\n", stderr);
    return code == exitOk ? exitIncomplete : code;
}

// Runs `step`, turning a read failure or a lack of memory thrown out of it
// into its message and exit code: no exception ends a program.
template <class Step>
int guarded(Step step)
{
    try {
        return step();
    } catch (const ReadFailure& failure) {
        std::fprintf(stderr, "Cannot read %s\n", failure.name.c_str());
    } catch (const std::bad_alloc&) {
        std::fputs("Out of memory\n", stderr);
    }
    return exitIncomplete;
}

// How the output is written, and what happens to it at the end of the run.
struct OutputPlan {
    enum class Mode { none, direct, diverted, replacing } mode = Mode::none;
    const char* name = ""; // the output's name as taken
    std::string target;    // replacing: the file the temporary file replaces
    platform::Diversion diversion;
};

// The first input of the run that is the output's file: the inputs in
// argument order, then the settings file the run reads.
std::optional<std::string> inputSameAs(
    const platform::FileIdentity& output, const Invocation& inv, const ProgramRow& row)
{
    auto same = [&](const char* name) {
        platform::FileIdentity id;
        return platform::identifyFile(name, id) == platform::Lookup::found && id.sameFile(output);
    };
    for (std::size_t i = 0; i < row.files.size(); ++i)
        if (row.files[i].access == Access::read && inv.names[i] && same(inv.names[i]))
            return inv.names[i];
    if (row.settingsFile)
        if (auto found = locateSettingsFile(row.settingsFile); found && same(found->c_str()))
            return found;
    return std::nullopt;
}

bool openDirect(Invocation& inv, OutputPlan& plan)
{
    plan.mode = OutputPlan::Mode::direct;
    return inv.output.open(plan.name);
}

// Opens the output. A regular file, or a new name, is written under a
// temporary name beside it and renamed over it only when the run succeeds;
// other outputs, and files that cannot be replaced so, are written in
// place. Returns exitOk, or the exit code after reporting why not.
int openOutput(Invocation& inv, const ProgramRow& row, std::size_t index, OutputPlan& plan)
{
    const char* name = plan.name = inv.names[index];
    const int refused = row.files[index].cannotOpen;
    auto cannotOpen = [&] {
        std::fprintf(stderr, "Cannot open %s\n", name);
        return refused;
    };
    // A name that cannot be a file's is refused before anything is read: an
    // empty one, one too long, a loop of symbolic links.
    platform::FileIdentity found;
    const platform::Lookup lookup = *name ? platform::identifyFile(name, found) : platform::Lookup::failed;
    if (lookup == platform::Lookup::failed)
        return cannotOpen();
    const platform::FileIdentity* id = lookup == platform::Lookup::found ? &found : nullptr;
    if (id && id->regular) {
        if (auto input = inputSameAs(*id, inv, row)) {
            std::fprintf(stderr, "Cannot open %s: same file as %s\n", name, input->c_str());
            return refused;
        }
    }
    // The file standard output writes to: the data goes there alone, through
    // that very descriptor, and what the run prints goes to standard error.
    if (const auto one = platform::identifyDescriptor(1); id && one && !id->nullDevice && one->sameFile(*id)) {
        plan.mode = OutputPlan::Mode::diverted;
        plan.diversion = platform::divertStandardOutput();
        if (!plan.diversion.data)
            return cannotOpen();
        inv.output.attach(plan.diversion.data);
        return exitOk;
    }
    if (id && (!id->regular || id->links > 1))
        return openDirect(inv, plan) ? exitOk : cannotOpen();
    // A rename must never replace a file the user could not have written.
    if (id && !platform::canWrite(name))
        return cannotOpen();

    plan.target = platform::linkTarget(name);
    std::FILE* fp = nullptr;
    switch (platform::createTemporaryFile(plan.target, programName(row), id, fp)) {
    case platform::TemporaryOutcome::created:
        plan.mode = OutputPlan::Mode::replacing;
        // A rename over an existing file waits for the new one to be written
        // to disk: start that early.
        inv.output.attach(fp, id != nullptr);
        return exitOk;
    case platform::TemporaryOutcome::directoryRefuses:
        return openDirect(inv, plan) ? exitOk : cannotOpen();
    case platform::TemporaryOutcome::failed:
        break;
    }
    return cannotOpen();
}

// Opens the files in order and runs the conversion.
int openAndConvert(const ProgramRow& row, Conversion convert, Invocation& inv, OutputPlan& plan)
{
    for (std::size_t i = 0; i < row.files.size(); ++i) {
        if (row.files[i].access == Access::write) {
            if (const int code = openOutput(inv, row, i, plan); code != exitOk)
                return code;
        } else if (!inv.inputs[i].open(inv.names[i])) {
            std::fprintf(stderr, "Cannot open %s\n", inv.names[i]);
            return row.files[i].cannotOpen;
        }
    }
    return convert(inv);
}

// Ends the run: closes the files and, when everything succeeded, puts the
// output in place; otherwise removes the temporary file, so the old output
// keeps its bytes and a new name is not created.
int finish(Invocation& inv, OutputPlan& plan, int code, bool written)
{
    const bool printed = standardOutputWorks();
    for (auto& in : inv.inputs)
        in.close();
    if (!inv.output.close())
        written = false;
    if (plan.mode == OutputPlan::Mode::diverted)
        platform::restoreStandardOutput(plan.diversion);
    if (!written) {
        std::fprintf(stderr, "Cannot write %s\n", plan.name);
        code = exitIncomplete;
    }
    if (!printed) {
        std::fputs("Cannot write standard output\n", stderr);
        if (code == exitOk)
            code = exitIncomplete;
    }
    if (plan.mode == OutputPlan::Mode::replacing) {
        if (code == exitOk)
            code = guarded([&] {
                if (platform::commitTemporaryFile(plan.target))
                    return exitOk;
                std::fprintf(stderr, "Cannot write %s\n", plan.name);
                return exitIncomplete;
            });
        if (code != exitOk)
            platform::removeTemporaryFile();
    }
    return code;
}

} // namespace

int runProgram(const ProgramRow& row, Conversion convert, int argc, char** argv)
{
    // A caller may run the program more than once in one process: nothing
    // of an earlier run carries over.
    std::clearerr(stdout);
    platform::prepareStandardStreams();
    platform::installInterruptHandlers();
    const char* invokedAs = argc > 0 && argv[0] ? argv[0] : "";
    std::span<char* const> arguments(argv + (argc > 0 ? 1 : 0), argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);

    if (arguments.size() == 1 && std::strcmp(arguments[0], "--help") == 0) {
        return endPrinting(guarded([&] {
            printWithName(stdout, row.usage, invokedAs);
            std::fputs(row.synopsis, stdout);
            std::fputs(row.help, stdout);
            if (!row.settings.empty())
                printSettingsTable(row.settingsFile, row.settings);
            return exitOk;
        }));
    }
    // Like --help, but an input may follow.
    if (row.settingsReport && !arguments.empty() && arguments.size() <= 2 &&
        std::strcmp(arguments[0], "--settings") == 0)
        return endPrinting(guarded([&] { return row.settingsReport(arguments.size() == 2 ? arguments[1] : nullptr); }));
    if (arguments.size() == 1 && std::strcmp(arguments[0], "--version") == 0) {
        printVersion(row.banner);
        return endPrinting(exitOk);
    }

    if (row.bannerAt == BannerAt::beforeArgumentCheck)
        std::fputs(row.banner, stderr);

    Invocation inv;
    for (std::size_t i = 0; i < row.files.size(); ++i)
        inv.names[i] = row.files[i].defaultName;

    auto count = static_cast<long long>(arguments.size());
    if (count < row.minArguments || count > row.maxArguments) {
        printWithName(stdout, row.usage, invokedAs);
        return endPrinting(exitUsage);
    }
    inv.arguments = arguments;
    for (std::size_t i = 0; i < row.files.size() && i < arguments.size(); ++i)
        inv.names[i] = arguments[i];

    if (row.bannerAt == BannerAt::afterArgumentCheck)
        std::fputs(row.banner, stderr);

    OutputPlan plan;
    int code = exitOk;
    bool written = true;
    try {
        code = guarded([&] { return openAndConvert(row, convert, inv, plan); });
    } catch (const WriteFailure&) {
        written = false;
    }
    return finish(inv, plan, code, written);
}

} // namespace fieldkit
