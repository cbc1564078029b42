#include "fieldkit/frame.hpp"

#include "fieldkit/platform.hpp"
#include "fieldkit/settings.hpp"
#include "fieldkit/settings_report.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

// How the output is written, and what happens to it at the end of the run.
struct OutputPlan {
    enum class Mode { none, direct, diverted, replacing } mode = Mode::none;
    const char* name = ""; // the output's name as taken
    std::string target;    // replacing: the file the temporary file replaces
    std::string temporary; // replacing: the file written
    platform::Diversion diversion;
};

// The first input of the run that is the output's file: the --ini file,
// the inputs in argument order, then the settings file the run reads.
std::optional<std::string> inputSameAs(
    const platform::FileIdentity& output, const Invocation& inv, const ProgramRow& row)
{
    auto same = [&](const char* name) {
        const auto id = platform::identifyFile(name);
        return id && id->sameFile(output);
    };
    if (const char* ini = inv.settingsSource.file; ini && same(ini))
        return ini;
    for (std::size_t i = 0; i < row.files.size(); ++i)
        if (row.files[i].access == Access::read && inv.names[i] && same(inv.names[i]))
            return inv.names[i];
    if (row.settingsFile && !inv.settingsSource.file)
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
    // "-": standard output, whatever it is.
    const bool standardOutput = std::strcmp(name, standardStreamName) == 0;
    const auto id = standardOutput ? platform::identifyDescriptor(1) : platform::identifyFile(name);
    if (id && id->regular && !standardOutput) {
        if (auto input = inputSameAs(*id, inv, row)) {
            std::fprintf(stderr, "Cannot open %s: same file as %s\n", name, input->c_str());
            return refused;
        }
    }
    // The file standard output writes to: the data goes there alone, through
    // that very descriptor, and what the run prints goes to standard error.
    if (const auto one = platform::identifyDescriptor(1);
        standardOutput || (id && one && !id->nullDevice && one->sameFile(*id))) {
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
    switch (platform::createTemporaryFile(
        std::filesystem::path(plan.target).parent_path().string(), programName(row), plan.temporary, fp)) {
    case platform::TemporaryOutcome::created:
        plan.mode = OutputPlan::Mode::replacing;
        if (id)
            platform::copyPermissions(name, fp);
        inv.output.attach(fp);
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
        if (code == exitOk && !platform::replaceFile(plan.temporary, plan.target)) {
            std::fprintf(stderr, "Cannot write %s\n", plan.name);
            code = exitIncomplete;
        }
        if (code != exitOk)
            platform::removeTemporaryFile(plan.temporary);
    }
    return code;
}

// What the options before the file arguments ask for.
struct Options {
    bool help = false;
    bool version = false;
    bool settings = false;
    int count = 0;             // options given, values not counted
    const char* error = nullptr; // the message of the first bad option; %s: the argument
    const char* bad = nullptr;   // that argument
    SettingsSource source;
    std::span<char* const> files; // the arguments after the options
};

// True when `--set` names a setting of the program.
bool knownSetting(const ProgramRow& row, const char* text)
{
    const auto o = parseOverride(text);
    return o && std::any_of(row.settings.begin(), row.settings.end(), [&](const SettingRow& r) {
        return sameName(r.section, o->section) && sameName(r.key, o->line.name);
    });
}

// Reads the options: arguments before the first file that begin with
// "--"; "--" itself ends them. Every later argument is a file name.
Options readOptions(const ProgramRow& row, std::span<char* const> arguments)
{
    Options o;
    const bool hasSettings = row.settingsReport != nullptr;
    std::size_t i = 0;
    auto fail = [&](const char* message, const char* argument) {
        if (!o.error) {
            o.error = message;
            o.bad = argument;
        }
    };
    for (; i < arguments.size(); ++i) {
        const std::string_view a = arguments[i];
        if (!a.starts_with("--"))
            break;
        if (a == "--") {
            ++i;
            break;
        }
        ++o.count;
        const bool takesValue = hasSettings && (a == "--ini" || a == "--set");
        if (takesValue && i + 1 == arguments.size()) {
            fail("", nullptr); // a value is missing: the usage text alone
        } else if (a == "--help") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (hasSettings && a == "--settings") {
            o.settings = true;
        } else if (takesValue && a == "--ini") {
            o.source.file = arguments[++i];
        } else if (takesValue) {
            const char* set = arguments[++i];
            if (knownSetting(row, set))
                o.source.sets.push_back(set);
            else
                fail("Unknown setting %s\n", set);
        } else {
            fail("Unknown option %s\n", arguments[i]);
        }
    }
    o.files = arguments.subspan(i);
    return o;
}

// The usage text, after the message of a bad option when there is one.
int usage(const ProgramRow& row, const char* invokedAs, const Options& o)
{
    if (o.error && o.bad)
        printWithName(stderr, o.error, o.bad);
    printWithName(stdout, row.usage, invokedAs);
    return endPrinting(exitUsage);
}

// Names standard input more than once: it can be read only once.
bool standardInputTwice(const ProgramRow& row, const Invocation& inv)
{
    int n = 0;
    for (std::size_t i = 0; i < row.files.size(); ++i)
        n += row.files[i].access == Access::read && inv.names[i] &&
             std::strcmp(inv.names[i], standardStreamName) == 0;
    return n > 1;
}

} // namespace

int loadSettings(const Invocation& inv, Settings& settings)
{
    bool opened = true;
    settings = readRunSettings(inv.settingsFile, inv.settingsSource, opened);
    if (!opened) {
        std::fprintf(stderr, "Cannot open %s\n", inv.settingsSource.file);
        return exitCannotOpen;
    }
    return checkReadable(settings) ? exitOk : exitIncomplete;
}

int runProgram(const ProgramRow& row, Conversion convert, int argc, char** argv)
{
    // A caller may run the program more than once in one process: nothing
    // of an earlier run carries over.
    std::clearerr(stdout);
    platform::prepareStandardStreams();
    platform::installInterruptHandlers();
    const char* invokedAs = argc > 0 && argv[0] ? argv[0] : "";
    const Options options =
        readOptions(row, std::span<char* const>(argv + (argc > 0 ? 1 : 0), argc > 1 ? static_cast<std::size_t>(argc - 1) : 0));
    const std::span<char* const> arguments = options.files;

    // --help and --version stand alone; with anything else they are a
    // wrong command line, without a message of their own.
    const bool helpOrVersion = options.help || options.version;
    if (helpOrVersion && options.count == 1 && arguments.empty() && !options.error) {
        if (options.version) {
            printVersion(row.banner);
            return endPrinting(exitOk);
        }
        printWithName(stdout, row.usage, invokedAs);
        std::fputs(row.synopsis, stdout);
        std::fputs(row.help, stdout);
        if (!row.settings.empty())
            printSettingsTable(row.settingsFile, row.settings);
        return endPrinting(exitOk);
    }
    // Like --help, but an input may follow.
    if (options.settings && !options.error && !helpOrVersion) {
        if (arguments.size() > 1)
            return usage(row, invokedAs, options);
        return endPrinting(row.settingsReport(options.source, arguments.empty() ? nullptr : arguments[0]));
    }

    if (row.bannerAt == BannerAt::beforeArgumentCheck)
        std::fputs(row.banner, stderr);

    Invocation inv;
    for (std::size_t i = 0; i < row.files.size(); ++i)
        inv.names[i] = row.files[i].defaultName;

    auto count = static_cast<long long>(arguments.size());
    if (helpOrVersion)
        return usage(row, invokedAs, Options{});
    if (options.error || count < row.minArguments || count > row.maxArguments)
        return usage(row, invokedAs, options);
    inv.arguments = arguments;
    inv.settingsFile = row.settingsFile;
    inv.settingsSource = options.source;
    for (std::size_t i = 0; i < row.files.size() && i < arguments.size(); ++i)
        inv.names[i] = arguments[i];
    if (standardInputTwice(row, inv)) {
        std::fputs("Standard input (-) can be read only once\n", stderr);
        return usage(row, invokedAs, Options{});
    }
    if (row.bannerAt == BannerAt::afterArgumentCheck)
        std::fputs(row.banner, stderr);

    OutputPlan plan;
    int code = exitOk;
    bool written = true;
    try {
        code = openAndConvert(row, convert, inv, plan);
    } catch (const WriteFailure&) {
        written = false;
    } catch (const ReadFailure& failure) {
        std::fprintf(stderr, "Cannot read %s\n", failure.name.c_str());
        code = exitIncomplete;
    } catch (const std::bad_alloc&) {
        std::fputs("Out of memory\n", stderr);
        code = exitIncomplete;
    }
    return finish(inv, plan, code, written);
}

} // namespace fieldkit
