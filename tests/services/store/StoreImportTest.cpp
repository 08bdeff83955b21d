// Importing forward-DNS data sets into a SQLite store: by the library and by `pinpostd import`.

#include "StoreImport.h"

#include "ChildProcess.h"
#include "Exception.h"
#include "TestFolder.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace pinpost::store {
namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::RunChild;

// The import time passed to each library import. Being fixed, it lets a test compare stored zone
// times exactly.
constexpr UnixSeconds kNow = 1800000000;

// Remembers what the import told.
class Heard final : public ImportListener {
public:
    // The views are copied into one string, such as "4: just-a-word (reason)", so that they can be
    // compared after the import has returned. Tests match the start, up to the line's text, and
    // leave the wording of the reason free.
    void BadLine(std::uint64_t lineNumber, std::string_view line, std::string_view why) override {
        badLines.push_back(std::to_string(lineNumber) + ": " + std::string(line) + " (" +
                           std::string(why) + ")");
    }
    // The bound is checked on each call, so every test that passes a Heard also checks that
    // progress does not run past the total, for gzip input as well as plain.
    void Progress(std::uint64_t bytesRead, std::uint64_t bytesTotal, const ImportCounts&) override {
        EXPECT_LE(bytesRead, bytesTotal);
        ++progress;
    }
    std::vector<std::string> badLines;
    int progress = 0;
};

std::vector<std::string> Names(const PassiveDnsStore& store, const std::string& address) {
    return store.NamesAt(address, 100000);
}

// Returns the query plan's text for a wildcard name search. Callers look for "seen_by_name" in it
// to learn whether that index exists and is used.
std::string PlanByName(const PassiveDnsStore& store) {
    return store.PlanOf(*PassiveDnsStore::MakeQuery("*.example", RecordType::Any, 10, 0));
}

// A failed ASSERT returns from this helper only: the calling test goes on, with the failure
// recorded.
void WriteGzip(const std::string& path, const std::string& text) {
    gzFile out = gzopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(gzwrite(out, text.data(), static_cast<unsigned>(text.size())),
              static_cast<int>(text.size()));
    // zlib writes out what it still buffers when closing, so a full disk may show up only here.
    ASSERT_EQ(gzclose(out), Z_OK);
}

class StoreImport : public ::testing::Test {
protected:
    // First: made before and removed after all that uses it.
    testsupport::TestFolder m_folder{"pinpost-import-test"};

    // GoogleTest builds a new fixture for each test, so each starts with an empty store in a
    // folder of its own.
    void SetUp() override {
        m_storePath = Path("pdns.sqlite");
        m_store = PassiveDnsStore::Open(m_storePath);
    }
    std::string Path(const std::string& name) const { return m_folder.Path(name); }

    std::string Plain(const std::string& name, const std::string& text) const {
        // Binary mode keeps "\r\n" and a missing last newline as given. The temporary stream is
        // closed at the end of this statement, so the file is complete before its path is
        // returned.
        std::ofstream(Path(name), std::ios::binary) << text;
        return Path(name);
    }

    std::string m_storePath;
    std::unique_ptr<PassiveDnsStore> m_store;
};

struct FormatCase {
    const char* name;
    std::string text;
};

const FormatCase kFormats[] = {
    {"JsonLines",
     R"({"timestamp":"1600000000","name":"a.example","type":"a","value":"192.0.2.1"})"
     "\n"
     R"({"timestamp":"1600000001","name":"ns.example","type":"ns","value":"x.example"})"
     "\n"
     R"({"timestamp":"1600000002","name":"b.example","type":"a","value":"192.0.2.1"})"},
    {"ZoneFile", "$ORIGIN example.\n$TTL 60\na 60 IN A 192.0.2.1\n@ IN NS ns\nb IN A 192.0.2.1\n"},
    {"Pairs", "# name,address\na.example,192.0.2.1\r\n192.0.2.1\tb.example\n"},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's short name instead of
// the struct's bytes.
void PrintTo(const FormatCase& format, std::ostream* out) {
    *out << format.name;
}

class StoreImportFormat : public StoreImport, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(StoreImportFormat, PlainAndGzipGiveTheSameNames) {
    const std::string plain = Plain("data.txt", GetParam().text);
    WriteGzip(Path("data.txt.gz"), GetParam().text);
    for (const std::string& file : {plain, Path("data.txt.gz")}) {
        SCOPED_TRACE(file);
        // One store per input, data.txt.sqlite and data.txt.gz.sqlite: in a shared one, the names
        // from the plain file would hide a gzip import that stored nothing.
        const auto store = PassiveDnsStore::Open(
            Path(std::filesystem::path(file).filename().string() + ".sqlite"));
        Heard heard;
        const ImportCounts counts = ImportFile(*store, file, kNow, heard);
        // Only the two address records count; the NS record in the JSON and zone texts is neither
        // a sighting nor a bad line.
        EXPECT_EQ(counts.sightings, 2u);
        EXPECT_EQ(counts.bad, 0u);
        // The streamed part is evaluated only when the check fails, that is when the list has a
        // front element.
        EXPECT_TRUE(heard.badLines.empty()) << heard.badLines.front();
        auto names = Names(*store, "192.0.2.1");
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"a.example", "b.example"}));
    }
}

// No prefix: every suite of the store's tests starts with "Store", so that one filter
// (--gtest_filter='Store*') selects them all.
INSTANTIATE_TEST_SUITE_P(, StoreImportFormat, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreImport, BadLinesAreCountedAndToldAndTheRestIsImported) {
    const std::string file = Plain("mixed.txt", "good1.example 192.0.2.1\n"
                                                "{\"name\": broken\n"
                                                "good2.example 192.0.2.1\n"
                                                "just-a-word\n" +
                                                    std::string(200000, 'x') +
                                                    "\n"
                                                    "good3.example 192.0.2.1");
    Heard heard;
    const ImportCounts counts = ImportFile(*m_store, file, kNow, heard);
    EXPECT_EQ(counts.lines, 6u);
    EXPECT_EQ(counts.sightings, 3u);
    EXPECT_EQ(counts.bad, 3u);
    ASSERT_EQ(heard.badLines.size(), 3u);
    EXPECT_TRUE(heard.badLines[0].starts_with("2: {\"name\": broken")) << heard.badLines[0];
    EXPECT_TRUE(heard.badLines[1].starts_with("4: just-a-word")) << heard.badLines[1];
    EXPECT_TRUE(heard.badLines[2].starts_with("5: xxx")) << heard.badLines[2];
    EXPECT_LT(heard.badLines[2].size(), 200u) << "an overlong line is shown cut short";
    EXPECT_EQ(m_store->CountAt("192.0.2.1"), 3u);
    EXPECT_GE(heard.progress, 1);
}

TEST_F(StoreImport, ASecondImportOfTheSameFileAddsNoPairs) {
    std::string text;
    for (int i = 0; i < 500; ++i)
        text += "h" + std::to_string(i) + ".example 192.0.2." + std::to_string(i % 7) + "\n";
    WriteGzip(Path("twice.gz"), text);
    Heard heard;
    ImportFile(*m_store, Path("twice.gz"), kNow, heard, 64);
    EXPECT_EQ(m_store->CountPairs(), 500u);
    ImportFile(*m_store, Path("twice.gz"), kNow + 10, heard, 64);
    EXPECT_EQ(m_store->CountPairs(), 500u);
    // The lines give no time: the imports are zone times, not sightings.
    const auto seen =
        m_store->Query(*PassiveDnsStore::MakeQuery("192.0.2.0", RecordType::Any, 1, 0));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].count, 0);
    // The second import, ten seconds later, moves only the last zone time; the first stays.
    EXPECT_EQ(seen[0].zoneFirst, kNow);
    EXPECT_EQ(seen[0].zoneLast, kNow + 10);
}

TEST_F(StoreImport, ACutGzipFileFailsAndKeepsTheLinesBeforeTheCut) {
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "h" + std::to_string(i) + ".example 192.0.2.1\n";
    WriteGzip(Path("whole.gz"), text);
    const auto size = std::filesystem::file_size(Path("whole.gz"));
    std::filesystem::copy_file(Path("whole.gz"), Path("cut.gz"));
    // Half the compressed bytes leave a readable start but no end of the gzip stream.
    std::filesystem::resize_file(Path("cut.gz"), size / 2);

    Heard heard;
    try {
        ImportFile(*m_store, Path("cut.gz"), kNow, heard, 1000);
        FAIL() << "a cut file was read as whole";
    } catch (const Exception& failure) {
        EXPECT_EQ(failure.Message(), Path("cut.gz") + ": the compressed data ends early");
    }
    const auto kept = m_store->CountAt("192.0.2.1");
    // How many lines survive depends on where the compressed data breaks off, so only bounds are
    // checked: more than 1000, fewer than all 20000.
    EXPECT_GT(kept, 1000u);
    EXPECT_LT(kept, 20000u);
    EXPECT_TRUE(heard.badLines.empty()) << "the cut line must not be read as a line";
    // The import into the empty store built the indexes even so.
    EXPECT_NE(PlanByName(*m_store).find("seen_by_name"), std::string::npos);
}

TEST_F(StoreImport, AFileThatCannotBeReadSaysWhich) {
    Heard heard;
    const std::string fifo = Path("fifo");
    // Nothing ever writes to this pipe, so an import that opened it for blocking reads would hang
    // rather than fail.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::string, std::string> cases[] = {
        {Path("missing.gz"), "No such file or directory"},
        {m_folder.Root().string(), "a folder, not a file"},
        {fifo, "a pipe, not a file"},
        {"/dev/null", "a device, not a file"},
    };
    for (const auto& [path, why] : cases) {
        try {
            // A failed call before the import leaves errno set; the message must not show it.
            errno = ENOENT;
            ImportFile(*m_store, path, kNow, heard);
            FAIL() << path << " was read";
        } catch (const Exception& failure) {
            EXPECT_EQ(failure.Message(), path + ": " + why);
        }
    }
}

// pinpostd import as users run it, off a terminal: one summary line a file, the first bad lines
// on standard error, exit status 1 when a file could not be read to its end.
TEST_F(StoreImport, TheCommandSumsUpEachFileAndFailsForAFileItCannotRead) {
    const std::string good = Plain("good.txt", "a.example 192.0.2.1\nnot a line at all\n");
    // The missing file comes second: the exit status must be 1 although the first file was
    // imported.
    const auto result = RunChild(
        {PINPOSTD_PATH, "import", "--store", Path("cmd.sqlite"), good, Path("missing.txt")}, 30s);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("pinpostd import: " + good + ": 1 rows, 1 bad lines"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("holds 1 names at addresses"), std::string::npos) << result.output;
    const auto store = PassiveDnsStore::Open(Path("cmd.sqlite"));
    EXPECT_EQ(Names(*store, "192.0.2.1"), std::vector<std::string>{"a.example"});

    EXPECT_EQ(RunChild({PINPOSTD_PATH, "import", good}, 30s).status, 2) << "no store given";
}

// Killed part-way, an import leaves a store that opens, passes SQLite's own check, and holds
// whole batches only; importing again completes it.
TEST_F(StoreImport, AKilledImportLeavesAConsistentStore) {
    constexpr int kRows = 300000; // three batches: the kill comes after the first
    {
        std::ofstream out(Path("big.txt"));
        // Each row gets its own name and address, so pairs equal rows. For example, i = 70000
        // gives host70000.example at 10.1.17.112.
        for (int i = 0; i < kRows; ++i)
            out << "host" << i << ".example 10." << (i >> 16) << "." << ((i >> 8) & 255) << "."
                << (i & 255) << "\n";
    }
    const std::string store = Path("killed.sqlite");
    {
        ChildProcess import({PINPOSTD_PATH, "import", "--store", store, Path("big.txt")});
        // Kill it once the first batch is in.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        std::uint64_t pairs = 0;
        while (pairs == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
            // Opening a path creates the store when there is none, so the poll waits for the child
            // to have made the file.
            if (std::filesystem::exists(store))
                pairs = PassiveDnsStore::Open(store)->CountPairs();
        }
        ASSERT_GT(pairs, 0u) << "no batch was stored within a minute";
        import.Signal(SIGKILL);
        // 128 + SIGKILL (9) is 137, the status for death by that signal. An import that finished
        // before the kill would give another status and leave nothing to test.
        ASSERT_EQ(import.Wait(10s), std::optional<int>(128 + SIGKILL)) << "the import ended first";
    }
    const auto check = RunChild({"/usr/bin/sqlite3", store, "PRAGMA integrity_check"}, 30s);
    EXPECT_EQ(check.output, "ok\n");
    const std::uint64_t kept = PassiveDnsStore::Open(store)->CountPairs();
    // With batches of 100000 rows, 100000 or 200000 pairs may remain; the next check rules out
    // 300000.
    EXPECT_EQ(kept % 100000, 0u) << kept << " pairs: part of a batch was kept";
    EXPECT_LT(kept, std::uint64_t{kRows});
    // Killed before it built the indexes, which opening the store did.
    EXPECT_NE(PlanByName(*PassiveDnsStore::Open(store)).find("seen_by_name"), std::string::npos);

    // The file is read again from its start. Rows kept from the killed run add no second pair, so
    // the total comes to exactly kRows.
    const auto again = RunChild({PINPOSTD_PATH, "import", "--store", store, Path("big.txt")}, 120s);
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(PassiveDnsStore::Open(store)->CountPairs(), std::uint64_t{kRows});
}

} // namespace
} // namespace pinpost::store
