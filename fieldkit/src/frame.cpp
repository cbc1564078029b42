#include "fieldkit/frame.hpp"

#include "fieldkit/platform.hpp"
#include "fieldkit/report.hpp"
#include "fieldkit/settings.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fieldkit {
namespace {

// Prints a text with `name` in the place of its "%s", if it has one.
void printWithName(std::FILE* stream, const char* text, const char* name)
{
    std::string_view t(text);
    auto at = t.find("%s");
    if (at == std::string_view::npos) {
        std::fputs(text, stream);
        return;
    }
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

// The standard streams as every run uses them: raw bytes, and the standard
// error unbuffered, so that its lines keep their place among those of the
// standard output when both go to one file (a C library may buffer it when
// it is not a terminal).
void prepareStreams()
{
    platform::prepareStandardStreams();
    std::setvbuf(stderr, nullptr, _IONBF, 0);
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
    platform::Diversion diversion;
};

// The names of the outputs written under a temporary name, in the order
// they were made: the run's own and one written beside it. They are put in
// place together when the run completes.
std::vector<std::string> pendingOutputs;

// The first input of the run that is the output's file: the --ini file,
// the inputs in argument order, then the settings file the run reads.
std::optional<std::string> inputSameAs(
    const platform::FileIdentity& output, const Invocation& inv, const ProgramRow& row)
{
    auto same = [&](const char* name) {
        platform::FileIdentity id;
        return platform::identifyFile(name, id) == platform::Lookup::found && id.sameFile(output);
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
    // Each caller passes the system's reason, taken at once.
    auto cannotOpen = [&](int error) {
        reportCannotOpen(name, error);
        return refused;
    };
    // "-": standard output, whatever it is. Any other name that cannot be
    // a file's is refused before anything is read: an empty one, one too
    // long, a loop of symbolic links.
    const bool standardOutput = std::strcmp(name, standardStreamName) == 0;
    platform::FileIdentity found;
    const platform::Lookup lookup = standardOutput ? platform::Lookup::absent
                                    : *name        ? platform::identifyFile(name, found)
                                                   : platform::Lookup::failed;
    if (lookup == platform::Lookup::failed)
        return cannotOpen(*name ? errno : ENOENT);
    const platform::FileIdentity* id = lookup == platform::Lookup::found ? &found : nullptr;
    if (id && id->regular) {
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
            return cannotOpen(errno);
        inv.output.attach(plan.diversion.data);
        return exitOk;
    }
    if (id && (!id->regular || id->links > 1))
        return openDirect(inv, plan) ? exitOk : cannotOpen(errno);
    // A rename must never replace a file the user could not have written.
    if (id && !platform::canWrite(name))
        return cannotOpen(EACCES);

    std::FILE* fp = nullptr;
    switch (platform::createTemporaryFile(platform::linkTarget(name), programName(row), id, fp)) {
    case platform::TemporaryOutcome::created:
        plan.mode = OutputPlan::Mode::replacing;
        pendingOutputs.emplace_back(name);
        // A rename over an existing file waits for the new one to be written
        // to disk: start that early.
        inv.output.attach(fp, id != nullptr);
        return exitOk;
    case platform::TemporaryOutcome::directoryRefuses:
        return openDirect(inv, plan) ? exitOk : cannotOpen(errno);
    case platform::TemporaryOutcome::failed:
        break;
    }
    return cannotOpen(errno);
}

// What a check says of the output, without touching it: where a run would
// write it, or why it would refuse it. Returns exitOk, or the exit code the
// run would end with after printing its message.
int describeOutput(const Invocation& inv, const ProgramRow& row, std::size_t index, std::string& said)
{
    const char* name = inv.names[index];
    const std::string at = std::string("Output ") + name + ": ";
    auto refuse = [&](const std::string& why, int error, const std::string& message = "") {
        report::flag(at + why);
        if (message.empty())
            reportCannotOpen(name, error);
        else
            std::fprintf(stderr, "Cannot open %s%s\n", name, message.c_str());
        return row.files[index].cannotOpen;
    };
    if (std::strcmp(name, standardStreamName) == 0) {
        said = at + "standard output";
        return exitOk;
    }
    platform::FileIdentity found;
    const platform::Lookup lookup = *name ? platform::identifyFile(name, found) : platform::Lookup::failed;
    if (lookup == platform::Lookup::failed)
        return refuse("cannot be a file's name: empty, too long or a loop of symbolic links", *name ? errno : ENOENT);
    const platform::FileIdentity* id = lookup == platform::Lookup::found ? &found : nullptr;
    if (id && id->regular)
        if (auto input = inputSameAs(*id, inv, row))
            return refuse("refused: it is the same file as " + *input, 0, ": same file as " + *input);
    std::error_code ec;
    if (std::filesystem::is_directory(name, ec))
        return refuse("cannot be written: it is a directory", EISDIR);
    const std::string directory = std::filesystem::path(platform::linkTarget(name)).parent_path().string();
    const bool directoryTakesFiles = platform::directoryTakesNewFiles(directory.empty() ? "." : directory.c_str());
    if (const auto one = platform::identifyDescriptor(1); id && one && !id->nullDevice && one->sameFile(*id))
        said = at + "written through standard output, which is this file";
    else if (id && !id->regular)
        said = at + "written in place: it is not a regular file";
    else if (id && id->links > 1)
        said =
            at + "written in place: it has " + std::to_string(id->links) + " hard links, which a new file would part";
    else if (id && !platform::canWrite(name))
        return refuse("cannot be written: permission denied", EACCES);
    else if (id && !directoryTakesFiles)
        said = at + "written in place: its directory does not take a new file";
    else if (id)
        said = at + "replaced when the run completes; until then it keeps its bytes";
    else if (!directoryTakesFiles)
        return refuse("cannot be created: its directory does not take a new file", EACCES);
    else
        said = at + "a new file, created when the run completes";
    return exitOk;
}

// Opens the files in order and runs the conversion; a check opens the
// inputs alone, runs the conversion with nothing written and then says what
// would become of the output.
int openAndConvert(const ProgramRow& row, Conversion convert, Invocation& inv, OutputPlan& plan)
{
    const bool check = report::checking();
    std::string outputSaid;
    for (std::size_t i = 0; i < row.files.size(); ++i) {
        if (row.files[i].access == Access::write) {
            const int code = check ? describeOutput(inv, row, i, outputSaid) : openOutput(inv, row, i, plan);
            if (code != exitOk)
                return code;
            if (check)
                inv.output.discardAll();
        } else if (!inv.inputs[i].open(inv.names[i])) {
            reportCannotOpen(inv.names[i], errno);
            return row.files[i].cannotOpen;
        }
    }
    if (!check)
        return convert(inv);
    if (row.settingsReport) {
        // The input as --settings sees it; standard input can be read once only.
        const char* in = inv.names[0] && std::strcmp(inv.names[0], standardStreamName) != 0 ? inv.names[0] : nullptr;
        if (const int code = row.settingsReport(inv.settingsSource, in); code != exitOk)
            return code;
    }
    report::note("The run prints:");
    if (const int code = convert(inv); code != exitOk)
        report::flag("The run would end with exit code " + std::to_string(code) + ", replacing nothing");
    if (!outputSaid.empty())
        report::note(outputSaid);
    return report::finish();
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
    if (code == exitOk && !pendingOutputs.empty())
        code = guarded([&] {
            const std::size_t committed = platform::commitTemporaryFiles();
            if (committed == pendingOutputs.size())
                return exitOk;
            std::fprintf(stderr, "Cannot write %s\n", pendingOutputs[committed].c_str());
            return exitIncomplete;
        });
    if (code != exitOk)
        platform::removeTemporaryFiles();
    pendingOutputs.clear();
    return code;
}

// What a run does: its conversion, or one of the options that replace it.
enum class Mode { convert, check, settings, help, version };

// The options that choose a mode, and the programs that have them.
struct ModeOption {
    std::string_view option;
    Mode mode;
    bool (*offered)(const ProgramRow& row);
};

bool everyProgram(const ProgramRow&) { return true; }
bool hasSettings(const ProgramRow& row) { return row.settingsReport != nullptr; }
bool hasCheck(const ProgramRow& row) { return row.checkable; }

constexpr ModeOption modeOptions[] = {
    {"--help", Mode::help, everyProgram},
    {"--version", Mode::version, everyProgram},
    {"--settings", Mode::settings, hasSettings},
    {"--check", Mode::check, hasCheck},
};

// What the options before the file arguments ask for.
struct Options {
    Mode mode = Mode::convert;
    int modes = 0;               // mode options given
    int count = 0;               // options given, values not counted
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
        const auto chosen = std::find_if(std::begin(modeOptions), std::end(modeOptions),
            [&](const ModeOption& m) { return m.option == a && m.offered(row); });
        const bool takesValue = hasSettings(row) && (a == "--ini" || a == "--set");
        if (chosen != std::end(modeOptions)) {
            o.mode = chosen->mode;
            ++o.modes;
        } else if (takesValue && i + 1 == arguments.size()) {
            fail("", nullptr); // a value is missing: the usage text alone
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

// The usage text, after the message of a bad option when there is one,
// and a pointer to --help (not after a misused --help or --version).
int usage(const ProgramRow& row, const char* invokedAs, const Options& o, bool pointToHelp = true)
{
    if (o.error && o.bad)
        printWithName(stderr, o.error, o.bad);
    printWithName(stdout, row.usage, invokedAs);
    if (pointToHelp)
        printWithName(stderr, "Try '%s --help' for more information.\n", invokedAs);
    return endPrinting(exitUsage);
}

// Names standard input more than once: it can be read only once.
bool standardInputTwice(const ProgramRow& row, const Invocation& inv)
{
    int n = 0;
    for (std::size_t i = 0; i < row.files.size(); ++i)
        n += row.files[i].access == Access::read && inv.names[i] && std::strcmp(inv.names[i], standardStreamName) == 0;
    return n > 1;
}

// The options --help lists, each where its program has it.
struct OptionHelp {
    const char* text; // "%s" stands for the settings file's name
    bool (*offered)(const ProgramRow& row);
};

constexpr OptionHelp optionHelp[] = {
    {"  --ini FILE            read the settings from FILE instead of %s\n", hasSettings},
    {"  --set Section/Key=Value\n"
     "                        take this setting over the file's (repeatable)\n",
        hasSettings},
    {"  --check               explain the run and flag every file it would misread,\n"
     "                        writing nothing (exit 4 when something is flagged)\n",
        hasCheck},
    {"  --settings [in_file]  show the settings a run would use and check them (and\n"
     "                        in_file against them) without writing anything\n",
        hasSettings},
    {"  --help, --version     this text; the version\n", everyProgram},
};

// The options of the program, and what "-" means; nothing for a program
// whose options are its own to read.
void printOptions(const ProgramRow& row)
{
    if (!hasSettings(row) && !hasCheck(row))
        return;
    std::fputs("\nOptions, before the file arguments (\"--\" ends them):\n", stdout);
    for (const auto& option : optionHelp)
        if (option.offered(row))
            printWithName(stdout, option.text, row.settingsFile ? row.settingsFile : "");
    std::fputs("\nA file argument \"-\" is standard input or standard output (the run's own\n"
               "lines then go to the standard error); \"./-\" names a file called \"-\".\n",
        stdout);
}

int printHelp(const ProgramRow& row, const char* invokedAs)
{
    return endPrinting(guarded([&] {
        printWithName(stdout, row.usage, invokedAs);
        std::fputs(row.synopsis, stdout);
        std::fputs(row.help, stdout);
        printOptions(row);
        if (!row.settings.empty())
            printSettingsTable(row.settingsFile, row.settings);
        return exitOk;
    }));
}

int printSettingsReport(const ProgramRow& row, const char* invokedAs, const Options& options)
{
    if (options.files.size() > 1)
        return usage(row, invokedAs, options);
    return endPrinting(guarded([&] {
        const int code = row.settingsReport(options.source, options.files.empty() ? nullptr : options.files[0]);
        return code == exitOk ? report::finish() : code;
    }));
}

// A conversion, or a check of one: the files named, opened and converted.
int runConversion(const ProgramRow& row, Conversion convert, const char* invokedAs, const Options& options)
{
    if (row.bannerAt == BannerAt::beforeArgumentCheck)
        std::fputs(row.banner, stderr);

    const std::span<char* const> arguments = options.files;
    Invocation inv;
    for (std::size_t i = 0; i < row.files.size(); ++i)
        inv.names[i] = row.files[i].defaultName;

    auto count = static_cast<long long>(arguments.size());
    if (options.mode == Mode::help || options.mode == Mode::version)
        return usage(row, invokedAs, Options{}, false);
    if (options.error || options.modes > 1 || count < row.minArguments || count > row.maxArguments)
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
    if (options.mode == Mode::check)
        report::startChecking();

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

} // namespace

int writeBeside(const ProgramRow& row, const char* name, Conversion write)
{
    // Its one file is the output: no input of the run is compared with it.
    static constexpr FileRole beside[] = {{"", nullptr, Access::write, exitCannotOpen}};
    ProgramRow alone = row;
    alone.files = beside;
    alone.settingsFile = nullptr;
    Invocation inv;
    inv.names[0] = name;
    OutputPlan plan;
    int code = exitOk;
    bool written = true;
    try {
        code = guarded([&] {
            const int opened = openOutput(inv, alone, 0, plan);
            return opened == exitOk ? write(inv) : opened;
        });
    } catch (const WriteFailure&) {
        written = false;
    }
    if (!inv.output.close())
        written = false;
    if (plan.mode == OutputPlan::Mode::diverted)
        platform::restoreStandardOutput(plan.diversion);
    if (!written) {
        std::fprintf(stderr, "Cannot write %s\n", name);
        code = exitIncomplete;
    }
    return code;
}

void reportCannotOpen(const char* name, int error)
{
    std::fprintf(stderr, "Cannot open %s\n", name);
    if (error != 0)
        std::fprintf(stderr, "  %s\n", std::strerror(error));
}

int loadSettings(const Invocation& inv, Settings& settings)
{
    bool opened = true;
    settings = readRunSettings(inv.settingsFile, inv.settingsSource, opened);
    if (!opened) {
        reportCannotOpen(inv.settingsSource.file, errno);
        return exitCannotOpen;
    }
    return checkReadable(settings) ? exitOk : exitIncomplete;
}

int runGuarded(int (*body)(int argc, char** argv), int argc, char** argv)
{
    return guarded([&] { return body(argc, argv); });
}

int refuseCommandLine(const ProgramRow& row, const char* invokedAs, const std::string& reason)
{
    prepareStreams();
    if (row.bannerAt == BannerAt::beforeArgumentCheck)
        std::fputs(row.banner, stderr);
    std::fprintf(stderr, "%s\n", reason.c_str());
    return usage(row, invokedAs, Options{});
}

int runProgram(const ProgramRow& row, Conversion convert, int argc, char** argv)
{
    // A caller may run the program more than once in one process: nothing
    // of an earlier run carries over.
    std::clearerr(stdout);
    prepareStreams();
    platform::installInterruptHandlers();
    const char* invokedAs = argc > 0 && argv[0] ? argv[0] : "";
    const Options options = readOptions(
        row, std::span<char* const>(argv + (argc > 0 ? 1 : 0), argc > 1 ? static_cast<std::size_t>(argc - 1) : 0));

    // --help and --version stand alone; with anything else they are a wrong
    // command line, without a message of their own.
    const bool alone = options.count == 1 && options.files.empty() && !options.error;
    switch (options.mode) {
    case Mode::help:
        if (alone)
            return printHelp(row, invokedAs);
        break;
    case Mode::version:
        if (!alone)
            break;
        printVersion(row.banner);
        return endPrinting(exitOk);
    case Mode::settings:
        if (!options.error && options.modes == 1)
            return printSettingsReport(row, invokedAs, options);
        break;
    case Mode::convert:
    case Mode::check:
        break;
    }
    return runConversion(row, convert, invokedAs, options);
}

} // namespace fieldkit
