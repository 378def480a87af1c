// The child-process runner with ordinary system programs: what reaches the
// child (arguments, input, environment, working directory), what comes back
// (output, errors, exit code or signal), and the bounds: pipes that fill in
// both directions, a file-size limit, a child past its time.
#include "tests/support/ChildProcess.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>

namespace fs = std::filesystem;

namespace {

ChildSetup WithInput(std::string input)
{
    ChildSetup setup;
    setup.input = std::move(input);
    return setup;
}

ChildSetup WithVariable(std::string name, std::string value)
{
    ChildSetup setup;
    setup.environment = {{std::move(name), std::move(value)}};
    return setup;
}

// One run and its expected result. An exit gives a code and signal 0; a signal gives exit status
// -1.
struct RunCase {
    const char* name;
    std::vector<std::string> words;   // the program, then its arguments
    ChildSetup setup;
    std::string out;
    std::string err;
    int exitStatus;
    int signal;
};

TEST(ChildProcess, RunsTheProgramAndTellsHowItEnded)
{
    // The first row would differ if a shell came between: the quotes and $HOME must arrive
    // untouched, and printf repeats its format for each argument. The 127 of the last row comes
    // from the forked child after execve failed.
    const RunCase cases[] = {
        {"arguments as given", {"/usr/bin/printf", "%s|", "a b", "'c'", "$HOME"}, {}, "a b|'c'|$HOME|", "", 0, 0},
        {"standard input", {"/bin/cat"}, WithInput("line\n"), "line\n", "", 0, 0},
        {"no input: empty", {"/bin/cat"}, {}, "", "", 0, 0},
        {"environment", {"/usr/bin/printenv", "KOVALEN_CHILD_TEST"}, WithVariable("KOVALEN_CHILD_TEST", "42"), "42\n",
         "", 0, 0},
        {"errors and exit code", {"/bin/sh", "-c", "echo out; echo err >&2; exit 3"}, {}, "out\n", "err\n", 3, 0},
        {"ended by a signal", {"/bin/sh", "-c", "kill -TERM $$"}, {}, "", "", -1, SIGTERM},
        {"no such program", {"/nonexistent/program"}, {}, "", "", 127, 0},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> args(c.words.begin() + 1, c.words.end());
        const ChildResult run = RunChild(c.words[0], args, c.setup);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_EQ(run.signal, c.signal);
    }
}

TEST(ChildProcess, WorksInTheDirectoryGiven)
{
    CScratchDir scratch;
    // The relative "inner" here and scratch.Path() / "inner" below must name the same directory,
    // so the test relies on the scratch directory being the current one.
    fs::create_directory("inner");
    ChildSetup setup;
    setup.workingDirectory = scratch.Path() / "inner";
    // canonical resolves symbolic links, to compare with the physical path that pwd prints.
    EXPECT_EQ(RunChild("/bin/pwd", {}, setup).out, fs::canonical("inner").string() + "\n");
}

// Far more than a pipe holds, in and out at once, on both output streams.
TEST(ChildProcess, FullPipesNeitherBlockNorLoseBytes)
{
    std::string input(1 << 20, '\0');
    // The pattern repeats every 251 bytes, which divides no power-of-two block size, so a lost or
    // swapped block changes the text.
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<char>(i * 7 % 251);
    // The shell fills the error stream before cat reads any input, so the pump must keep draining
    // while its own writes cannot proceed.
    const ChildResult run = RunChild("/bin/sh", {"-c", "head -c 1048576 /dev/zero >&2; cat"}, WithInput(input));
    EXPECT_EQ(run.exitStatus, 0);
    // Compared inside EXPECT_TRUE, so that a failure does not print a mebibyte of text.
    EXPECT_TRUE(run.out == input);
    EXPECT_EQ(run.err, std::string(1 << 20, '\0'));
}

TEST(ChildProcess, FileSizeLimitFailsTheWriteAndSparesThePipes)
{
    CScratchDir scratch;
    ChildSetup setup;
    // The file takes the first 512 of the 1000 bytes and the rest is refused, so head fails and
    // echo runs. The second head writes to a pipe and delivers all 1000.
    setup.fileSizeLimit = 512;
    const ChildResult run =
        RunChild("/bin/sh", {"-c", "head -c 1000 /dev/zero > big || echo refused; head -c 1000 /dev/zero"}, setup);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, "refused\n" + std::string(1000, '\0'));
    EXPECT_EQ(fs::file_size("big"), 512u);
}

TEST(ChildProcess, ChildPastItsTimeIsKilledAndFailsTheTest)
{
    ChildResult run;
    // The macro catches the failure that Finish adds and passes only if its text contains this
    // one, in which the program and arguments are joined by spaces.
    EXPECT_NONFATAL_FAILURE(run = RunChild("/bin/sleep", {"30"}, {}, std::chrono::milliseconds(100)),
                            "still running after 100 ms, killed: /bin/sleep 30");
    EXPECT_FALSE(run.finished);
    EXPECT_EQ(run.signal, SIGKILL);
    EXPECT_EQ(run.exitStatus, -1);
}

// A child that left a process of its own holding its output still ends.
TEST(ChildProcess, WaitsForOutputThenSignals)
{
    // The signal reaches only the shell. Its sleep may hold the output pipes for seconds more, and
    // Finish must return without waiting for them to close.
    CChild child("/bin/sh", {"-c", "echo ready; sleep 5"});
    // Waiting first makes sure that the text was written before the signal ends the shell.
    ASSERT_TRUE(child.WaitForOutput([](const std::string& out) { return out == "ready\n"; }));
    EXPECT_TRUE(child.Running());
    child.Signal(SIGTERM);
    const ChildResult end = child.Finish();
    // Finished is true although a signal ended the child: only a kill at the time limit makes it
    // false.
    EXPECT_TRUE(end.finished);
    EXPECT_EQ(end.signal, SIGTERM);
    EXPECT_EQ(end.out, "ready\n");
    EXPECT_FALSE(child.Running());
}

TEST(ChildProcess, WaitForOutputGivesUpWhenTheChildEnds)
{
    CChild child("/bin/echo", {"done"});
    // The predicate can never hold, so the child's end is what returns false, long before the
    // default bound of 60 seconds.
    EXPECT_FALSE(child.WaitForOutput([](const std::string& out) { return out == "never"; }));
    // The output is complete here because the pump was joined when the end was noticed.
    EXPECT_EQ(child.Output(), "done\n");
}

} // namespace
